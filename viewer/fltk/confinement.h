// The program's own sandbox: it has no business with files, so once it runs it gives up the
// right to change any.
#pragma once

namespace tolvenar::fltk {

// From now on no file, folder, link, socket, pipe or device node can be created, written,
// truncated, renamed or removed by the calling thread or any thread or process it starts from
// then on (the kernel confines each thread on its own); reading stays allowed (fonts and their
// caches are read as the label is first drawn). Where the kernel has no Landlock the program
// runs as before, without a word.
void forbid_file_changes();

}  // namespace tolvenar::fltk
