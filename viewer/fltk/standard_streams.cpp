#include "standard_streams.h"

#include "say.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

namespace tolvenar::fltk {

void open_closed_standard_streams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number is this one, as every lower one is open by now.
    const int null_fd = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd != stream) {
      // Said on stderr, which may itself be the stream that is missing.
      say("cannot open /dev/null for closed descriptor %d", stream);
      std::exit(1);
    }
  }
}

}  // namespace tolvenar::fltk
