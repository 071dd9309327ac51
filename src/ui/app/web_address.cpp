#include "ui/app/web_address.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace app {
namespace {

// A label of a host name: letters (any script), digits and inner hyphens.
bool isHostLabel(const QString& label) {
    if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')) {
        return false;
    }
    for (const QChar c : label) {
        if (!c.isLetterOrNumber() && c != u'-') {
            return false;
        }
    }
    return true;
}

bool isIpv4(const QStringList& labels) {
    if (labels.size() != 4) {
        return false;
    }
    for (const QString& label : labels) {
        bool number = false;
        if (label.size() > 3 || label.toInt(&number) > 255 || !number) {
            return false;
        }
    }
    return true;
}

// "www.example.co.jp", "localhost" or "192.168.0.1", with an optional ":port".
bool isHostName(QString host) {
    static const QRegularExpression port(QStringLiteral(":[0-9]{1,5}$"));
    host.remove(port);
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QStringList labels = host.split(u'.');
    if (isIpv4(labels)) {
        return true;
    }
    if (labels.size() < 2) {
        return false;
    }
    for (const QString& label : labels) {
        if (!isHostLabel(label)) {
            return false;
        }
    }
    // The top-level label is a word, never a number.
    for (const QChar c : labels.last()) {
        if (!c.isLetter()) {
            return false;
        }
    }
    return labels.last().size() >= 2;
}

bool isValidWithHost(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent-encodes what a browser's address bar takes but a URI cannot hold as it stands:
// blanks, the characters " < > \ ^ ` { | } [ ], a "%" that begins no escape, and a "#"
// after the one that begins the fragment.  Everything else, non-ASCII letters included,
// stays as written.
QString encodeForUri(const QString& text) {
    static const QString mustEncode = QStringLiteral(" \"<>\\^`{|}[]");
    QString encoded;
    encoded.reserve(text.size());
    bool inFragment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool escape = c == u'%' && i + 2 < text.size() && isHexDigit(text.at(i + 1)) &&
                            isHexDigit(text.at(i + 2));
        if (mustEncode.contains(c) || (c == u'%' && !escape) || (c == u'#' && inFragment)) {
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
            continue;
        }
        inFragment = inFragment || c == u'#';
        encoded += c;
    }
    return encoded;
}

// An http, https or ftp address the way browsers take it: a backslash counts as a slash,
// and the path, query and fragment are encoded where a URI needs it.  The host and port
// stay as written (a blank there leaves no address).
QString browserForm(QString address) {
    address.replace(u'\\', u'/');
    const qsizetype hostStart = address.indexOf(QStringLiteral("//"));
    if (hostStart < 0) {
        return address;
    }
    static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
    qsizetype pathStart = address.indexOf(hostEnd, hostStart + 2);
    if (pathStart < 0) {
        pathStart = address.size();
    }
    return address.left(pathStart) + encodeForUri(address.mid(pathStart));
}

}  // namespace

std::optional<QString> webPageAddress(const QString& text) {
    const QString address = text.trimmed();
    if (address.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : address) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
    }
    static const QRegularExpression schemed(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"));
    static const QRegularExpression hostPort(QStringLiteral("^[0-9]{1,5}([/?#].*)?$"));
    if (const auto m = schemed.match(address);
        m.hasMatch() && !hostPort.match(m.captured(2)).hasMatch()) {
        const QString scheme = m.captured(1).toLower();
        const QString rest = m.captured(2);
        if (scheme == u"http" || scheme == u"https" || scheme == u"ftp") {
            const QString form = browserForm(address);
            if (form.mid(m.capturedLength(1) + 1).startsWith(QStringLiteral("//")) &&
                isValidWithHost(form)) {
                return form;
            }
        } else if (scheme == u"mailto") {
            const QString form = m.captured(1) + u':' + encodeForUri(rest);
            if (!rest.isEmpty() && QUrl(form, QUrl::StrictMode).isValid()) {
                return form;
            }
        }
        return std::nullopt;  // any other scheme: a file, a program, a script
    }
    static const QRegularExpression hostEnd(QStringLiteral("[/\\\\?#]"));
    const QString host =
        address.left(address.indexOf(hostEnd) < 0 ? address.size() : address.indexOf(hostEnd));
    const QString withScheme = browserForm(QStringLiteral("https://") + address);
    if (isHostName(host) && isValidWithHost(withScheme)) {
        return withScheme;
    }
    return std::nullopt;
}

}  // namespace app
