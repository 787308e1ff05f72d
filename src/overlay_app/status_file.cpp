/*
 * Writes the status line whole, skips lines already written, and logs a failing stretch only when
 * it begins and when it ends.
 */
#include "overlay_app/status_file.hpp"

#include "base/utf8.hpp"
#include "base/whole_file.hpp"

namespace vessik {

void StatusFile::write(const std::string& line) {
    if (written_ == line) return;
    const Result<FileStamp> wrote = write_whole_file(path_, line + "\n");
    if (!wrote.ok()) {
        if (!failing_) log_.warning("could not write " + path_to_utf8(path_.filename()) + " (" + wrote.error() + ")");
        failing_ = true;
        return;
    }
    if (failing_) log_.info(path_to_utf8(path_.filename()) + " written again");
    failing_ = false;
    // Set only after a write succeeds, so a line that failed is written again on the next call.
    written_ = line;
}

}  // namespace vessik
