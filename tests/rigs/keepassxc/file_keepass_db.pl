# Writes a KDBX 3.0 database with File::KeePass for the KeePass database rig, entries one a
# line as the hex of their five UTF-8 fields: file_keepass_db.pl ENTRIES DB PASSWORD
use strict; use warnings; use File::KeePass; use Encode;
my ($in, $out, $pw) = @ARGV;
my $k = File::KeePass->new;
my $g = $k->add_group({title => 'General'});
open(my $f, '<', $in) or die;
while (my $line = <$f>) {
    chomp $line;
    my @v = map { Encode::decode('UTF-8', pack('H*', $_)) } split(/ /, $line, -1);
    # File::KeePass takes the protected password as bytes, the other fields as characters.
    $v[2] = Encode::encode('UTF-8', $v[2]);
    $k->add_entry({title => $v[0], username => $v[1], password => $v[2], url => $v[3],
                   comment => $v[4], group => $g});
}
$k->save_db($out, $pw);
