// KeePass 2 XML, the unencrypted export and import format of KeePass and KeePassXC, read and
// written through pugixml.
#pragma once

#include "core/transfer/transfer.h"

#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_node;
}

namespace transfer {

// An entry of a KeePass file with the path of its group from the root group ("Passwords/Mail",
// as KeePassXC's CSV export names it) and whether it lies in the recycle bin.
struct KeePassEntry {
    Utf8Entry entry;
    std::string group;
    bool inRecycleBin = false;
};

// The entries of a parsed KeePassFile element in document order, the recycle bin's
// included and marked (Meta/RecycleBinUUID, unless RecycleBinEnabled is False); the entries'
// histories are left out.  Raises TransferError for a value still protected.
std::vector<KeePassEntry> keePassEntries(const pugi::xml_node& keePassFile);

// The entries of a KeePass 2 XML file (KeePassFile/Root), every group's flattened in document
// order; the recycle bin's and the entries' histories are left out.  The text must be valid
// UTF-8 already.  Raises TransferError for a file that is not such XML or holds a protected
// (encrypted) value.
std::vector<Utf8Entry> readKeePassXml(std::string_view utf8);

// The entries as a KeePass 2 XML file with one group, values unprotected: what
// `keepassxc-cli import` and KeePassXC's import read.  Each entry gets a new random UUID.
std::string keePassXmlBytes(const std::vector<Utf8Entry>& entries);

}  // namespace transfer
