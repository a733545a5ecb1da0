/*
 * Opens the accessibility libraries at run time and fills one process-wide table of function
 * pointers from them. The libraries are opened first, then each listed function is looked up by
 * name in its own library. Callers get the table only when every lookup succeeded; otherwise they
 * get a message.
 */
#include "atk_library.h"

#include <dlfcn.h>

#include <array>
#include <type_traits>

namespace tolvenar::fltk {

namespace {

enum class Library { glib, gobject, atk, bridge, atspi, dbus };

// The bridge first: it brings the others in as its own dependencies, the same copies
// the program then finds its functions in.
struct LibraryFile {
  Library library;
  const char* soname;
};
constexpr std::array kLibraryFiles{
    LibraryFile{Library::bridge, "libatk-bridge-2.0.so.0"},
    LibraryFile{Library::atk, "libatk-1.0.so.0"},
    LibraryFile{Library::gobject, "libgobject-2.0.so.0"},
    LibraryFile{Library::glib, "libglib-2.0.so.0"},
    LibraryFile{Library::atspi, "libatspi.so.0"},
    LibraryFile{Library::dbus, "libdbus-1.so.3"},
};

}  // namespace

Result<const AtkLibrary*> load_atk_library() {
  static AtkLibrary table;
  // Set only after a complete pass, so a failed call leaves it false and the next call tries
  // everything again.
  static bool loaded = false;
  if (loaded) {
    return &table;
  }
  std::array<void*, kLibraryFiles.size()> handles{};
  for (std::size_t i = 0; i < kLibraryFiles.size(); ++i) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the names out of the global scope, so lookups go through these handles.
    handles[i] = dlopen(kLibraryFiles[i].soname, RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      const char* why = dlerror();
      return Failure{why != nullptr ? why : kLibraryFiles[i].soname};
    }
  }
  const auto handle_of = [&](Library library) {
    for (std::size_t i = 0; i < kLibraryFiles.size(); ++i) {
      if (kLibraryFiles[i].library == library) {
        return handles[i];
      }
    }
    return static_cast<void*>(nullptr);
  };
  bool complete = true;
  std::string failure;
  const auto find = [&](Library library, const char* name, auto& slot) {
    void* symbol = dlsym(handle_of(library), name);
    if (symbol == nullptr) {
      // Only the first missing name is reported, though the search goes on.
      if (complete) {
        failure = std::string("no function ") + name + " in the accessibility libraries";
      }
      complete = false;
      return;
    }
    // POSIX guarantees that a function's address survives the trip through void*.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
// The name serves as both symbol string and table field, so the two must be spelled alike.
#define TOLVENAR_ATK_FIND(library, name) find(Library::library, #name, table.name);
  TOLVENAR_ATK_FUNCTIONS(TOLVENAR_ATK_FIND)
#undef TOLVENAR_ATK_FIND
  if (!complete) {
    return Failure{failure};
  }
  loaded = true;
  return &table;
}

}  // namespace tolvenar::fltk
