#include "core/transfer/keepass_xml.h"

#include "core/os/secure_random.h"
#include "core/password/base64.h"
#include "core/text/plain_text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace transfer {
namespace {

// The keys of the five standard strings of a KeePass entry, in field order.
constexpr std::array<const char*, book::kFieldCount> kKeys = {"Title", "UserName", "Password",
                                                              "URL", "Notes"};

bool isTrue(const pugi::xml_attribute& attribute) {
    return std::strcmp(attribute.value(), "True") == 0 ||
           std::strcmp(attribute.value(), "true") == 0;
}

// The recycle bin group's UUID, when the file says it is in use; empty otherwise.
std::string recycleBin(const pugi::xml_node& file) {
    const auto meta = file.child("Meta");
    const std::string uuid = meta.child("RecycleBinUUID").text().get();
    const std::string enabled = meta.child("RecycleBinEnabled").text().get();
    if (enabled == "False" || uuid.find_first_not_of("A=") == std::string::npos) {
        return {};
    }
    return uuid;
}

Utf8Entry entryOf(const pugi::xml_node& node) {
    Utf8Entry entry;
    bool encrypted = false;
    for (const auto& string : node.children("String")) {
        const std::string key = string.child("Key").text().get();
        for (int k = 1; k <= book::kFieldCount; ++k) {
            if (key == kKeys[static_cast<std::size_t>(k - 1)]) {
                const auto value = string.child("Value");
                // A value protected inside a database file is encrypted with a key of that
                // file's own, which an XML export never holds.
                encrypted = encrypted ||
                            (isTrue(value.attribute("Protected")) && *value.text().get() != '\0');
                entry.field(k) = value.text().get();
            }
        }
    }
    if (encrypted) {
        throw TransferError("この XML ファイルの項目「" + entry.Name +
                            "」には暗号化された値があり、読み込めません。KeePass や KeePassXC "
                            "の XML 書き出しで作ったファイルを選んでください。");
    }
    return entry;
}

// Every entry of a group and of the groups in it, in document order, with the path of its
// group from the root and whether it is in the recycle bin.
void collect(const pugi::xml_node& group, const std::string& recycleBinUuid, std::string path,
             bool inBin, std::vector<KeePassEntry>& entries, int depth) {
    if (depth > 1000) {
        throw TransferError("この XML ファイルのグループは入れ子が深すぎます。");
    }
    inBin =
        inBin || (!recycleBinUuid.empty() && recycleBinUuid == group.child("UUID").text().get());
    path += group.child("Name").text().get();
    // Each entry keeps its own copy of the path: a chain of long names must not multiply.
    if (path.size() > 4096) {
        throw TransferError("この XML ファイルのグループの名前は長すぎます（4096 バイトまで）。");
    }
    for (const auto& child : group.children()) {
        if (std::strcmp(child.name(), "Entry") == 0) {
            Utf8Entry entry = entryOf(child);
            if (!entry.empty()) {
                entries.push_back({std::move(entry), path, inBin});
            }
        } else if (std::strcmp(child.name(), "Group") == 0) {
            collect(child, recycleBinUuid, path + "/", inBin, entries, depth + 1);
        }
    }
}

std::string newUuid() {
    std::array<unsigned char, 16> bytes{};
    os::secureRandomBytes(bytes);
    return password::encodeBase64(bytes) + "==";  // 16 bytes: 22 characters and the padding
}

// Collects pugixml's output.
struct StringWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, std::size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

std::vector<Utf8Entry> readKeePassXml(std::string_view utf8) {
    pugi::xml_document document;
    // Line ends are made LF; no DOCTYPE is read, so no entity of the file's own is expanded.
    // A value of white space alone is a value (a password of spaces, notes of one line break).
    const auto result = document.load_buffer(utf8.data(), utf8.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single,
                                             pugi::encoding_utf8);
    if (!result) {
        throw TransferError("XML ファイルとして読めません（" + std::to_string(result.offset + 1) +
                            " バイト目: " + result.description() + "）。");
    }
    const auto file = document.child("KeePassFile");
    const auto root = file.child("Root");
    if (!file || !root) {
        throw TransferError(
            "KeePass の XML ファイルではありません。KeePassFile 要素の中に Root "
            "要素がありません。");
    }
    std::vector<Utf8Entry> entries;
    for (auto& found : keePassEntries(file)) {
        if (!found.inRecycleBin) {
            entries.push_back(std::move(found.entry));
        }
    }
    return entries;
}

std::vector<KeePassEntry> keePassEntries(const pugi::xml_node& keePassFile) {
    std::vector<KeePassEntry> entries;
    const std::string bin = recycleBin(keePassFile);
    for (const auto& child : keePassFile.child("Root").children()) {
        if (std::strcmp(child.name(), "Entry") == 0) {
            Utf8Entry entry = entryOf(child);
            if (!entry.empty()) {
                entries.push_back({std::move(entry), "", false});
            }
        } else if (std::strcmp(child.name(), "Group") == 0) {
            collect(child, bin, "", false, entries, 1);
        }
    }
    return entries;
}

std::string keePassXmlBytes(const std::vector<Utf8Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const std::string& text = entries[i].field(k);
            // XML 1.0 has no way to write the other control characters, not even escaped.
            if (std::any_of(text.begin(), text.end(), text::isStrayControl)) {
                throw TransferError("「" + entries[i].Name + "」の「" + fieldLabel(k) +
                                    "」には XML に書けない制御文字があるため、KeePass XML "
                                    "には書き出せません。CSV なら書き出せます。");
            }
        }
    }
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    declaration.append_attribute("standalone") = "yes";
    auto file = document.append_child("KeePassFile");
    file.append_child("Meta").append_child("Generator").text() = "norteka";
    auto group = file.append_child("Root").append_child("Group");
    group.append_child("UUID").text() = newUuid().c_str();
    group.append_child("Name").text() = "ノルテカ";
    for (const auto& e : entries) {
        auto entry = group.append_child("Entry");
        entry.append_child("UUID").text() = newUuid().c_str();
        for (int k = 1; k <= book::kFieldCount; ++k) {
            auto string = entry.append_child("String");
            string.append_child("Key").text() = kKeys[static_cast<std::size_t>(k - 1)];
            // A text child even for an empty value: <Value></Value>, as KeePass writes it.
            string.append_child("Value")
                .append_child(pugi::node_pcdata)
                .set_value(e.field(k).c_str());
        }
    }
    StringWriter out;
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return std::move(out.bytes);
}

}  // namespace transfer
