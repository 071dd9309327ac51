#include "qt/gtk_file_chooser.h"

#include <dlfcn.h>

#include <memory>
#include <vector>

namespace qt::gtk {
namespace {

// The few GLib types the calls below take, as GLib declares them.
using GType = unsigned long;
// The window loop reads these fields directly, so their order and types must match GLib's own
// layout.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
// With this mask alone the handler search compares just the function pointer; the other criteria
// passed to it are ignored.
constexpr unsigned kMatchFunc = 1U << 3;  // G_SIGNAL_MATCH_FUNC

// A library already in the process; closing drops the reference taken here.
struct Closer {
    void operator()(void* library) const { ::dlclose(library); }
};
using Library = std::unique_ptr<void, Closer>;

Library loaded(const char* name) {
    // RTLD_NOLOAD yields null instead of loading an absent library; a hit adds a reference, which
    // Closer gives back.
    return Library(::dlopen(name, RTLD_LAZY | RTLD_NOLOAD));
}

template <class Function>
Function* symbol(const Library& library, const char* name) {
    // Nothing checks the cast: the signature given as Function must match the C declaration by
    // hand.
    return library ? reinterpret_cast<Function*>(::dlsym(library.get(), name)) : nullptr;
}

// GTK, GObject and GLib as the process has them, and the functions of theirs used here: all
// found, or GTK is not in use.
struct Toolkit {
    Library gtk = loaded("libgtk-3.so.0");
    Library gobject = loaded("libgobject-2.0.so.0");
    Library glib = loaded("libglib-2.0.so.0");
    GList* (*listToplevels)() = symbol<GList*()>(gtk, "gtk_window_list_toplevels");
    void (*freeList)(GList*) = symbol<void(GList*)>(glib, "g_list_free");
    int (*isA)(void*, GType) = symbol<int(void*, GType)>(gobject, "g_type_check_instance_is_a");
    GType (*fileChooserType)() = symbol<GType()>(gtk, "gtk_file_chooser_get_type");
    GType (*containerType)() = symbol<GType()>(gtk, "gtk_container_get_type");
    GType (*entryType)() = symbol<GType()>(gtk, "gtk_entry_get_type");
    void (*forAll)(void*, void (*)(void*, void*), void*) =
        symbol<void(void*, void (*)(void*, void*), void*)>(gtk, "gtk_container_forall");
    void* (*completionOf)(void*) = symbol<void*(void*)>(gtk, "gtk_entry_get_completion");
    unsigned long (*findHandler)(void*, unsigned, unsigned, unsigned, void*, void*, void*) =
        symbol<unsigned long(void*, unsigned, unsigned, unsigned, void*, void*, void*)>(
            gobject, "g_signal_handler_find");
    unsigned long (*connect)(void*, const char*, void*, void*, void*, unsigned) =
        symbol<unsigned long(void*, const char*, void*, void*, void*, unsigned)>(
            gobject, "g_signal_connect_data");

    bool complete() const {
        return listToplevels && freeList && isA && fileChooserType && containerType && entryType &&
               forAll && completionOf && findHandler && connect;
    }
};

// The GTK file dialogs that exist now, shown or not.
std::vector<void*> fileChoosers(const Toolkit& t) {
    std::vector<void*> found;
    GList* windows = t.listToplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (t.isA(w->data, t.fileChooserType())) {
            found.push_back(w->data);
        }
    }
    t.freeList(windows);
    return found;
}

// The completion's "insert-prefix" handler: the prefix is not inserted.
int refuseInsertPrefix(void* /*completion*/, char* /*prefix*/, void* /*data*/) {
    // A nonzero result marks the signal as handled, which stops the emission before GTK's default
    // handler inserts the prefix.
    return 1;
}

// Guards every entry inside a widget, internal children included.
void guardEntries(void* widget, void* toolkit) {
    const auto& t = *static_cast<const Toolkit*>(toolkit);
    if (t.isA(widget, t.entryType())) {
        void* completion = t.completionOf(widget);
        auto* handler = reinterpret_cast<void*>(&refuseInsertPrefix);
        // A repeated call meets dialogs already guarded; the search keeps the handler from being
        // connected twice.
        if (completion != nullptr &&
            t.findHandler(completion, kMatchFunc, 0, 0, nullptr, handler, nullptr) == 0) {
            t.connect(completion, "insert-prefix", handler, nullptr, nullptr, 0);
        }
    }
    if (t.isA(widget, t.containerType())) {
        // The function passes itself as the callback, with the toolkit as user data, and so
        // descends to any depth.
        t.forAll(widget, guardEntries, toolkit);
    }
}

}  // namespace

bool fileDialogIsGtk() {
    const Toolkit t;
    return t.complete() && !fileChoosers(t).empty();
}

void keepNoRecentFiles() {
    const Library gtk = loaded("libgtk-3.so.0");
    const Library gobject = loaded("libgobject-2.0.so.0");
    const auto defaultSettings = symbol<void*()>(gtk, "gtk_settings_get_default");
    const auto setProperties = symbol<void(void*, const char*, ...)>(gobject, "g_object_set");
    void* settings = defaultSettings != nullptr ? defaultSettings() : nullptr;
    if (settings != nullptr && setProperties != nullptr) {
        // The argument list is variadic: the value travels as an int, as a gboolean property
        // expects, and the null pointer ends the list.
        setProperties(settings, "gtk-recent-files-enabled", 0, nullptr);
    }
}

void keepNameAsTyped() {
    Toolkit t;
    if (!t.complete()) {
        return;
    }
    for (void* chooser : fileChoosers(t)) {
        guardEntries(chooser, &t);
    }
}

}  // namespace qt::gtk
