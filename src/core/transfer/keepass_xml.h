// KeePass 2 XML, the unencrypted export and import format of KeePass and KeePassXC, read and
// written through pugixml.
#pragma once

#include "core/password/secret.h"
#include "core/transfer/transfer.h"

#include <pugixml.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// The custom string of a KeePass entry that keeps the slot's bytes (Utf8Entry::recordBytes)
// for the way back, written only for an entry that has them; KeePassXC keeps it, protected,
// through its edits.
inline constexpr std::string_view kRecordBytesKey = "ノルテカ CP932";

// Its value: Base64 (with its "=" padding) of the five fields in their order, each as its
// length in four bytes, most significant first, and its bytes.  It holds a password.
password::Secret recordBytesValue(const book::PWcollection& bytes);
// The fields of such a value; nothing for any other text, which is then no more than a
// string of another program's.
std::optional<book::PWcollection> recordBytesOf(std::string_view value);

// The entries of a parsed KeePassFile element in document order, the recycle bin's
// included and marked (Meta/RecycleBinUUID, unless RecycleBinEnabled is False); the entries'
// histories are left out, their record bytes (kRecordBytesKey) taken.  Raises TransferError
// for a value still protected, or for more than room entries outside the recycle bin.
std::vector<KeePassEntry> keePassEntries(const pugi::xml_node& keePassFile,
                                         std::size_t room = kAnyNumber);

// Parses the XML of a KeePass file as every reader here does, where it stands: the text is
// changed and must outlive the document.  References are left for keePassEntries to decode,
// so that a value keeps a NUL (&#0;) and all that follows it.
pugi::xml_parse_result parseKeePassXml(pugi::xml_document& document, std::span<char> text);

// A new UUID of a group or an entry: 16 random bytes in Base64.
std::string newKeePassUuid();

// The elements a KeePass file's writer fills: Meta, and the one group of the entries.
struct KeePassFileStart {
    pugi::xml_node meta;
    pugi::xml_node group;
};

// Starts the XML of a KeePass file as both writers do: the declaration, and in the
// KeePassFile element its Meta, which names this program as the generator, and the group of
// the entries, with its UUID and the program's name.
KeePassFileStart startKeePassFile(pugi::xml_document& document);

// Makes plain the text of an element, written so that keePassEntries reads it back whole.
// What is written is wiped when pugixml's copy is made: it may be a password.
void setKeePassText(pugi::xml_node element, std::string_view plain);

// The entries of a KeePass 2 XML file (KeePassFile/Root), every group's flattened in document
// order; the recycle bin's and the entries' histories are left out.  The text must be valid
// UTF-8 already; it is parsed where it stands.  Values are taken whole, a NUL too (written
// as &#0;).  Raises TransferError for a file that is not such XML, holds a protected
// (encrypted) value or more than room entries.
std::vector<Utf8Entry> readKeePassXml(std::string utf8, std::size_t room = kAnyNumber);
// The same with each entry's group and the recycle bin's entries, marked (keePassEntries).
std::vector<KeePassEntry> readGroupedKeePassXml(std::string utf8, std::size_t room = kAnyNumber);

// The entries as a KeePass 2 XML file with one group, values unprotected: what
// `keepassxc-cli import` and KeePassXC's import read.  Each entry gets a new random UUID; one
// with record bytes gets them as its string kRecordBytesKey, which KeePassXC is asked to hide
// (ProtectInMemory).
std::string keePassXmlBytes(const std::vector<Utf8Entry>& entries);

}  // namespace transfer
