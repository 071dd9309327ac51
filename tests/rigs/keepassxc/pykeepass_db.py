# Makes and reads KeePass databases with pykeepass for the KeePass database rig, entries one
# a line as the hex of their five UTF-8 fields:
#   pykeepass_db.py write ENTRIES DB PASSWORD aes256|chacha20|twofish argon2d|argon2id|aeskdf
#   pykeepass_db.py read DB PASSWORD      (the entries to standard output)
import os, sys
from construct import Container
from pykeepass import create_database, PyKeePass
def unhex(h): return bytes.fromhex(h).decode('utf-8')
mode = sys.argv[1]
if mode == 'read':
    kp = PyKeePass(sys.argv[2], password=sys.argv[3])
    for e in kp.entries:
        print(' '.join((v or '').encode('utf-8').hex() for v in (e.title, e.username, e.password, e.url, e.notes)))
else:
    _, _, src, out, pw, cipher, kdf = sys.argv
    kp = create_database(out, password=pw)
    h = kp.kdbx.header.value.dynamic_header
    kp.kdbx.header.pop('data', None)
    h.cipher_id.data = cipher
    if cipher == 'chacha20':
        h.encryption_iv.data = os.urandom(12)
    d = h.kdf_parameters.data.dict
    uuids = {'argon2d': b'\xefcm\xdf\x8c)DK\x91\xf7\xa9\xa4\x03\xe3\n\x0c',
             'argon2id': b'\x9e)\x8b\x19V\xdbGs\xb2=\xfc>\xc6\xf0\xa1\xe6',
             'aeskdf': b'\xc9\xd9\xf3\x9ab\x8aD`\xbft\r\x08\xc1\x8aO\xea'}
    d['$UUID'].value = uuids[kdf]
    if kdf == 'aeskdf':
        for k in ('I', 'M', 'P', 'V'):
            del d[k]
        d['R'] = Container(type=5, key='R', value=1000, next_byte=0)
    else:
        d['M'].value = 1 << 20
        d['I'].value = 3
    g = kp.add_group(kp.root_group, 'Sub')
    for line in open(src, encoding='ascii'):
        v = [unhex(x) for x in line.rstrip('\n').split(' ')]
        kp.add_entry(g, v[0], v[1], v[2], url=v[3] or None, notes=v[4] or None)
    kp.save()
    print(PyKeePass(out, password=pw).kdbx.header.value.dynamic_header.cipher_id.data)
