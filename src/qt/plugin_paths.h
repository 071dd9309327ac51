// Where the toolkit looks for its plugins.  Qt adds the executable's folder to its plugin
// folders by itself when the application object is made, and loads from there the platform
// plugin, the platform theme and input method (while the object is made), styles and
// accessibility (later), whoever put them there.
#pragma once

#include <filesystem>

namespace qt {

// Keeps the executable's folder out of the toolkit's plugin folders; the installed plugin
// folder and those the user named in QT_PLUGIN_PATH serve as before.  Called before the
// application object is made, it keeps the folder out of the list Qt makes then; after, it
// takes the folder out of the list again if it is there.
void leaveExecutableFolderOutOfPluginPaths(const std::filesystem::path& executableFolder);

}  // namespace qt
