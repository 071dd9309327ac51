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
            if (rest.startsWith(QStringLiteral("//")) && isValidWithHost(address)) {
                return address;
            }
        } else if (scheme == u"mailto") {
            if (!rest.isEmpty() && QUrl(address, QUrl::StrictMode).isValid()) {
                return address;
            }
        }
        return std::nullopt;  // any other scheme: a file, a program, a script
    }
    static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
    const QString host =
        address.left(address.indexOf(hostEnd) < 0 ? address.size() : address.indexOf(hostEnd));
    const QString withScheme = QStringLiteral("https://") + address;
    if (isHostName(host) && isValidWithHost(withScheme)) {
        return withScheme;
    }
    return std::nullopt;
}

}  // namespace app
