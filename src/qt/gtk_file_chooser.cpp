/*
 * Finds GTK, GObject and GLib functions by name in libraries the process already holds, so nothing
 * here links or loads them. Each public call takes its own library handles and gives up quietly
 * when something it needs is absent. The name guard starts at the toplevel windows, descends
 * through containers to the entries and connects a handler to each entry's completion.
 */
#include "qt/gtk_file_chooser.h"

#include <dlfcn.h>

#include <memory>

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

// The functions of GTK, GObject and GLib that the name field's guard uses, all found or
// none.
struct Toolkit {
    // Filled by position in keepNameAsTyped, so a reordered field needs its initialiser moved too.
    GList* (*listToplevels)();
    void (*freeList)(GList*);
    int (*isA)(void*, GType);
    GType (*fileChooserType)();
    GType (*containerType)();
    GType (*entryType)();
    void (*forAll)(void*, void (*)(void*, void*), void*);
    void* (*completionOf)(void*);
    unsigned long (*findHandler)(void*, unsigned, unsigned, unsigned, void*, void*, void*);
    unsigned long (*connect)(void*, const char*, void*, void*, void*, unsigned);

    bool complete() const {
        return listToplevels && freeList && isA && fileChooserType && containerType && entryType &&
               forAll && completionOf && findHandler && connect;
    }
};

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

bool fileDialogsAreGtk() {
    return loaded("libgtk-3.so.0") != nullptr;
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
    const Library gtk = loaded("libgtk-3.so.0");
    const Library gobject = loaded("libgobject-2.0.so.0");
    const Library glib = loaded("libglib-2.0.so.0");
    Toolkit t{
        symbol<GList*()>(gtk, "gtk_window_list_toplevels"),
        symbol<void(GList*)>(glib, "g_list_free"),
        symbol<int(void*, GType)>(gobject, "g_type_check_instance_is_a"),
        symbol<GType()>(gtk, "gtk_file_chooser_get_type"),
        symbol<GType()>(gtk, "gtk_container_get_type"),
        symbol<GType()>(gtk, "gtk_entry_get_type"),
        symbol<void(void*, void (*)(void*, void*), void*)>(gtk, "gtk_container_forall"),
        symbol<void*(void*)>(gtk, "gtk_entry_get_completion"),
        symbol<unsigned long(void*, unsigned, unsigned, unsigned, void*, void*, void*)>(
            gobject, "g_signal_handler_find"),
        symbol<unsigned long(void*, const char*, void*, void*, void*, unsigned)>(
            gobject, "g_signal_connect_data"),
    };
    if (!t.complete()) {
        return;
    }
    GList* windows = t.listToplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        if (t.isA(w->data, t.fileChooserType())) {
            guardEntries(w->data, &t);
        }
    }
    // Frees the list cells alone; the windows still belong to GTK.
    t.freeList(windows);
}

}  // namespace qt::gtk
