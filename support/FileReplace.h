#ifndef SUPPORT_FILEREPLACE_H
#define SUPPORT_FILEREPLACE_H

#include <functional>
#include <ios>
#include <string>

// What file_replace achieved.
enum FileReplaceResult {
  FILE_REPLACED = 0,  // the output holds the new contents whole
  FILE_NOT_OPENED,    // nothing could be opened to write into; nothing changed
  FILE_NOT_WRITTEN,   // the writer or the final rename failed; nothing changed
  FILE_WRITE_REFUSED, // the writer gave up with its stream still good; nothing changed
};

// Replaces the file fileName whole or not at all, the one way every writer of
// the suite puts its output on disk.
//
// The new contents go into a temporary file with a short name of its own in
// the output's folder (so an output name of any legal length works, and the
// final rename stays on one file system). write is given the temporary's path
// and returns true only when it wrote everything and closed its stream
// without error; the temporary then gets its mode and is renamed over the
// output. On any failure, and when SIGINT, SIGTERM or SIGHUP ends the process
// while the temporary exists, the temporary is removed and an older file
// under the output name stays as it was.
//
// A new file gets the mode an ordinary create gives (0666 less the umask), a
// replaced one keeps its mode. Symbolic links are followed: the file they
// name is replaced and the links stay. A hard link to the older file keeps
// the older contents. An existing name that is not a regular file (a device,
// a pipe) is written into directly, never replaced; an existing file that may
// not be written, and a folder, are refused.
FileReplaceResult file_replace(const char* fileName,
                               const std::function<bool(const std::string& path)>& write);

// file_replace through a stream of type Stream (a file stream constructed
// from a path and mode) opened on the temporary: body writes into it and
// returns false to give up. The stream is closed and checked here; a stream
// that does not open gives FILE_NOT_OPENED, a stream that failed (the write
// or the close) FILE_NOT_WRITTEN, and a body that gave up while the stream
// was still good FILE_WRITE_REFUSED.
template <class Stream, class Body>
FileReplaceResult file_replace_stream(const char* fileName, std::ios::openmode mode, Body body) {
  bool opened = true;
  bool refused = false;
  const FileReplaceResult result = file_replace(fileName, [&](const std::string& path) {
    Stream stream(path.c_str(), mode);
    if (stream.fail()) {
      opened = false;
      return false;
    }
    const bool ok = body(stream);
    stream.close();
    refused = !ok && !stream.fail();
    return ok && !stream.fail();
  });
  if (!opened)
    return FILE_NOT_OPENED;
  return refused && result == FILE_NOT_WRITTEN ? FILE_WRITE_REFUSED : result;
}

// The file that fileName finally names once symbolic links are followed; it
// need not exist. False when the links loop or cannot be read.
bool file_replace_target(const std::string& fileName, std::string& target);

#endif
