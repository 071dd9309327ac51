#include "core/transfer/keepass_xml.h"

#include "core/crypto/secure_random.h"
#include "core/password/base64.h"
#include "core/password/secret.h"
#include "core/text/plain_text.h"
#include "core/text/program_name.h"
#include "core/text/utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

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

// The text of an element with its references decoded: the five named ones and the
// character references (&#65; &#x41;), &#0; as the NUL it stands for; a reference of no
// character stays as it was written.  pugixml's own decoding would put a NUL into its C
// strings, which end there, and the rest of the value would be lost.
std::string textOf(const pugi::xml_node& node) {
    const std::string_view raw = node.text().get();
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
        {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}}};
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const auto amp = raw.find('&', at);
        out += raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at);
        if (amp == std::string_view::npos) {
            break;
        }
        at = amp + 1;
        const std::string_view rest = raw.substr(at);
        const auto named = std::find_if(kNamed.begin(), kNamed.end(),
                                        [&](const auto& n) { return rest.starts_with(n.first); });
        if (named != kNamed.end()) {
            out += named->second;
            at += named->first.size();
            continue;
        }
        const auto end = rest.find(';');
        if (rest.starts_with('#') && end != std::string_view::npos && end > 1 && end <= 10) {
            const bool hex = rest[1] == 'x';
            const std::string_view digits = rest.substr(hex ? 2 : 1, end - (hex ? 2 : 1));
            unsigned long c = 0;
            const auto [stop, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            if (!digits.empty() && error == std::errc() && stop == digits.data() + digits.size()) {
                if (const auto character = text::utf8Of(c)) {
                    out += *character;
                    at += end + 1;
                    continue;
                }
            }
        }
        out += '&';
    }
    return out;
}

Utf8Entry entryOf(const pugi::xml_node& node) {
    Utf8Entry entry;
    bool encrypted = false;
    for (const auto& string : node.children("String")) {
        const std::string key = textOf(string.child("Key"));
        if (key == kRecordBytesKey) {
            // Still encrypted, it says nothing; the texts are imported all the same.
            const auto value = string.child("Value");
            if (!isTrue(value.attribute("Protected"))) {
                std::string text = textOf(value);
                entry.recordBytes = recordBytesOf(text);
                password::wipe(text);
            }
            continue;
        }
        for (int k = 1; k <= book::kFieldCount; ++k) {
            if (key == kKeys[static_cast<std::size_t>(k - 1)]) {
                const auto value = string.child("Value");
                // A value protected inside a database file is encrypted with a key of that
                // file's own, which an XML export never holds.
                entry.field(k) = textOf(value);
                encrypted =
                    encrypted || (isTrue(value.attribute("Protected")) && !entry.field(k).empty());
            }
        }
    }
    if (encrypted) {
        throw TransferError("この XML ファイルの項目「" + quotedField(entry.Name) +
                            "」には暗号化された値があり、読み込めません。KeePass や KeePassXC "
                            "の XML 書き出しで作ったファイルを選んでください。");
    }
    return entry;
}

// Every entry of a group and of the groups in it, in document order, with the path of its
// group from the root and whether it is in the recycle bin.  Raises TransferError past room
// entries outside the bin: the answer is known then, whatever follows.
void collect(const pugi::xml_node& group, const std::string& recycleBinUuid, std::string path,
             bool inBin, std::vector<KeePassEntry>& entries, std::size_t& outsideBin,
             std::size_t room, int depth) {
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
                if (!inBin && outsideBin++ == room) {
                    throw moreEntriesThan(room);
                }
                entries.push_back({std::move(entry), path, inBin});
            }
        } else if (std::strcmp(child.name(), "Group") == 0) {
            collect(child, recycleBinUuid, path + "/", inBin, entries, outsideBin, room, depth + 1);
        }
    }
}

// Collects pugixml's output.
struct StringWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, std::size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

password::Secret recordBytesValue(const book::PWcollection& bytes) {
    std::size_t size = 0;
    for (int k = 1; k <= book::kFieldCount; ++k) {
        size += 4 + bytes.field(k).size();
    }
    password::Secret layout = password::Secret::zeros(size);
    auto* out = reinterpret_cast<unsigned char*>(layout.data());
    for (int k = 1; k <= book::kFieldCount; ++k) {
        const std::string& field = bytes.field(k);
        const auto length = static_cast<std::uint32_t>(field.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            *out++ = static_cast<unsigned char>(length >> shift);
        }
        std::memcpy(out, field.data(), field.size());
        out += field.size();
    }
    std::string digits = password::encodeBase64(
        {reinterpret_cast<const unsigned char*>(layout.data()), layout.size()});
    const std::size_t padding = (3 - layout.size() % 3) % 3;
    password::Secret value = password::Secret::zeros(digits.size() + padding);
    std::memcpy(value.data(), digits.data(), digits.size());
    std::memset(value.data() + digits.size(), '=', padding);
    password::wipe(digits);
    return value;
}

std::optional<book::PWcollection> recordBytesOf(std::string_view value) {
    std::size_t digits = value.size();
    while (digits > 0 && value.size() - digits < 2 && value[digits - 1] == '=') {
        --digits;
    }
    password::Secret layout = password::Secret::zeros(digits * 3 / 4);
    const std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(layout.data()),
                                         layout.size());
    if (digits % 4 == 1 || !password::decodeBase64(value, bytes)) {
        return std::nullopt;
    }
    book::PWcollection fields;
    std::size_t at = 0;
    for (int k = 1; k <= book::kFieldCount; ++k) {
        if (bytes.size() - at < 4) {
            return std::nullopt;
        }
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i) {
            length = length << 8 | bytes[at++];
        }
        if (bytes.size() - at < length) {
            return std::nullopt;
        }
        fields.field(k).assign(layout.data() + at, length);
        at += length;
    }
    if (at != bytes.size()) {
        return std::nullopt;
    }
    return fields;
}

pugi::xml_parse_result parseKeePassXml(pugi::xml_document& document, std::span<char> text) {
    // Line ends are made LF; no DOCTYPE is read, so no entity of the file's own is expanded.
    // A value of white space alone is a value (a password of spaces, notes of one line break).
    // References are decoded by textOf; a text is kept in its element, not in a node of its
    // own.
    return document.load_buffer_inplace(text.data(), text.size(),
                                        (pugi::parse_default & ~pugi::parse_escapes) |
                                            pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata,
                                        pugi::encoding_utf8);
}

void setKeePassText(pugi::xml_node element, std::string_view plain) {
    // textOf gives back what is written here: an ampersand and a NUL (which would end
    // pugixml's C string) as references, all else as it is.
    std::size_t size = 0;
    for (const char c : plain) {
        size += c == '&' ? 5 : c == '\0' ? 4 : 1;
    }
    password::Secret written = password::Secret::zeros(size);
    char* out = written.data();
    for (const char c : plain) {
        const std::string_view as = c == '&'    ? "&amp;"
                                    : c == '\0' ? "&#0;"
                                                : std::string_view(&c, 1);
        std::memcpy(out, as.data(), as.size());
        out += as.size();
    }
    // Parsed with its text in the element itself (pugi::parse_embed_pcdata): the text, not
    // a new child, takes the value.
    element.text().set(written.data(), written.size());
}

std::vector<Utf8Entry> readKeePassXml(std::string utf8, std::size_t room) {
    std::vector<Utf8Entry> entries;
    for (auto& found : readGroupedKeePassXml(std::move(utf8), room)) {
        if (!found.inRecycleBin) {
            entries.push_back(std::move(found.entry));
        }
    }
    return entries;
}

std::vector<KeePassEntry> readGroupedKeePassXml(std::string utf8, std::size_t room) {
    pugi::xml_document document;
    const auto result = parseKeePassXml(document, utf8);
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
    return keePassEntries(file, room);
}

std::vector<KeePassEntry> keePassEntries(const pugi::xml_node& keePassFile, std::size_t room) {
    std::vector<KeePassEntry> entries;
    std::size_t outsideBin = 0;
    const std::string bin = recycleBin(keePassFile);
    for (const auto& child : keePassFile.child("Root").children()) {
        if (std::strcmp(child.name(), "Entry") == 0) {
            Utf8Entry entry = entryOf(child);
            if (!entry.empty()) {
                if (outsideBin++ == room) {
                    throw moreEntriesThan(room);
                }
                entries.push_back({std::move(entry), "", false});
            }
        } else if (std::strcmp(child.name(), "Group") == 0) {
            collect(child, bin, "", false, entries, outsideBin, room, 1);
        }
    }
    return entries;
}

std::string newKeePassUuid() {
    std::array<unsigned char, 16> bytes{};
    crypto::secureRandomBytes(bytes);
    return password::encodeBase64(bytes) + "==";  // 16 bytes: 22 characters and the padding
}

KeePassFileStart startKeePassFile(pugi::xml_document& document) {
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    declaration.append_attribute("standalone") = "yes";
    auto file = document.append_child("KeePassFile");
    KeePassFileStart start{file.append_child("Meta"), {}};
    start.meta.append_child("Generator")
        .text()
        .set(text::kProgramId.data(), text::kProgramId.size());
    start.group = file.append_child("Root").append_child("Group");
    start.group.append_child("UUID").text() = newKeePassUuid().c_str();
    start.group.append_child("Name").text().set(text::kProgramName.data(),
                                                text::kProgramName.size());
    return start;
}

std::string keePassXmlBytes(const std::vector<Utf8Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const std::string& text = entries[i].field(k);
            // XML 1.0 has no way to write the other control characters, not even escaped.
            if (std::any_of(text.begin(), text.end(), text::isStrayControl)) {
                throw TransferError("「" + quotedField(entries[i].Name) + "」の「" + fieldLabel(k) +
                                    "」には XML に書けない制御文字があるため、KeePass XML "
                                    "には書き出せません。CSV なら書き出せます。");
            }
        }
    }
    pugi::xml_document document;
    pugi::xml_node group = startKeePassFile(document).group;
    for (const auto& e : entries) {
        auto entry = group.append_child("Entry");
        entry.append_child("UUID").text() = newKeePassUuid().c_str();
        for (int k = 1; k <= book::kFieldCount; ++k) {
            auto string = entry.append_child("String");
            string.append_child("Key").text() = kKeys[static_cast<std::size_t>(k - 1)];
            // A text child even for an empty value: <Value></Value>, as KeePass writes it.
            string.append_child("Value")
                .append_child(pugi::node_pcdata)
                .set_value(e.field(k).c_str());
        }
        if (e.recordBytes) {
            auto string = entry.append_child("String");
            string.append_child("Key").text() = std::string(kRecordBytesKey).c_str();
            auto value = string.append_child("Value");
            value.append_attribute("ProtectInMemory") = "True";
            setKeePassText(value, recordBytesValue(*e.recordBytes).view());
        }
    }
    StringWriter out;
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return std::move(out.bytes);
}

}  // namespace transfer
