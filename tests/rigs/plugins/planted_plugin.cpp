// A Qt plugin that another user could put beside the executable, of one of the kinds Qt looks
// for there (PLANTED_KIND, with its interface and keys below).  Qt lists a plugin by its
// metadata without loading it, and loads it once one of its keys is asked for: then the
// library's constructor appends the kind to the file that PLANTED_PLUGIN_MARKER names, before
// Qt asks the plugin for anything.  Nothing else: Qt finds no factory of its kind in it.
#include <QObject>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
    if (const char* marker = std::getenv("PLANTED_PLUGIN_MARKER")) {
        if (FILE* file = std::fopen(marker, "a")) {
            std::fputs(PLANTED_KIND "\n", file);
            std::fclose(file);
        }
    }
}

}  // namespace

class PlantedPlugin : public QObject {
    Q_OBJECT
#if defined(PLANTED_PLATFORMTHEMES)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE
                          "platformthemes.json")
#elif defined(PLANTED_PLATFORMS)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "platforms.json")
#elif defined(PLANTED_STYLES)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QStyleFactoryInterface" FILE "styles.json")
#elif defined(PLANTED_PLATFORMINPUTCONTEXTS)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPlatformInputContextFactoryInterface.5.1" FILE
                          "platforminputcontexts.json")
#elif defined(PLANTED_ACCESSIBLE)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleFactoryInterface" FILE "accessible.json")
#elif defined(PLANTED_ACCESSIBLEBRIDGE)
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "accessiblebridge.json")
#endif
};

#include "planted_plugin.moc"
