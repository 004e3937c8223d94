#ifndef SUPPORT_FILEREPLACE_H
#define SUPPORT_FILEREPLACE_H

#include <cerrno>
#include <functional>
#include <ios>
#include <string>

// What file_replace achieved.
enum FileReplaceResult {
  FILE_REPLACED = 0,  // the output holds the new contents whole
  FILE_NOT_OPENED,    // nothing could be opened to write into; nothing changed
  FILE_NOT_WRITTEN,   // the writer, the flush to the disk or the final rename failed
  FILE_WRITE_REFUSED, // the writer gave up with its stream still good; nothing changed
};

// Writes the output fileName the one way every writer of the suite puts its
// output on disk: as an ordinary create (the shell's ">") would, but whole or
// not at all where the older file can be kept safe.
//
// write is given a path to open and write the new contents into (a
// /proc/self/fd name standing for a file opened here) and returns true only
// when it wrote everything and closed its stream without error. On false it
// leaves errno at the system's reason for the failure, or at 0 when it gave
// up on its own.
//
// - The name is opened, so the kernel follows symbolic links with its own
//   protections and its refusal (a folder, a file that may not be written, a
//   name too long) is final.
// - A name that stands for one of the process's open descriptors
//   (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written into that
//   descriptor as it stands: appended where it appends, never truncated or
//   replaced. Any other name that is not a regular file (a device, a pipe) is
//   written into directly.
// - A regular file is written into a temporary with a short random name in
//   the folder that holds it, created as an ordinary create does (the umask
//   or the folder's default ACL give its mode), flushed to the disk and
//   renamed over the output; the folder is flushed after. A replaced file
//   keeps its owner, group, mode bits and ACL where the process may set them
//   (one warning names what could not be kept). A hard link to the older file
//   keeps the older contents.
// - On any failure, and when a signal that ends the process comes while the
//   temporary exists, the temporary is removed and the older file stays as it
//   was. SIGXFSZ is ignored meanwhile, so that a write past the file size
//   limit fails and is handled as any failure.
// - Where the folder does not allow the replacement (it may not be written,
//   the output is a mount point, a sticky folder forbids the rename) while the
//   file itself may be written, the file is written in place as ">" would,
//   after a warning that the older file could not be kept safe.
FileReplaceResult file_replace(const char* fileName,
                               const std::function<bool(const std::string& path)>& write);

// After a failed file_replace: ": " and the system's reason for the failure
// (": No space left on device"), or "" when there is none (a writer that gave
// up on its own). The messages about a failed output end with it.
const char* file_replace_reason();

// file_replace through a stream of type Stream (a file stream constructed
// from a path and mode) opened on the path file_replace gives: body writes
// into it and returns false to give up. The stream is closed and checked
// here; a stream that does not open gives FILE_NOT_OPENED, a stream that
// failed (the write or the close) FILE_NOT_WRITTEN, and a body that gave up
// while the stream was still good FILE_WRITE_REFUSED.
template <class Stream, class Body>
FileReplaceResult file_replace_stream(const char* fileName, std::ios::openmode mode, Body body) {
  bool opened = true;
  bool refused = false;
  const FileReplaceResult result = file_replace(fileName, [&](const std::string& path) {
    errno = 0;
    Stream stream(path.c_str(), mode);
    if (stream.fail()) {
      opened = false;
      if (errno == 0)
        errno = EIO;
      return false;
    }
    const bool ok = body(stream);
    stream.close();
    refused = !ok && !stream.fail();
    if (refused)
      errno = 0;
    else if (stream.fail() && errno == 0)
      errno = EIO;
    return ok && !stream.fail();
  });
  if (!opened)
    return FILE_NOT_OPENED;
  return refused && result == FILE_NOT_WRITTEN ? FILE_WRITE_REFUSED : result;
}

#endif
