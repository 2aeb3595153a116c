// What the document export benchmarks share: the export as the camera library
// calls it, child processes for a fresh process's first export and for peak
// memory, and the floor of a written document (its bytes written and synced).
#pragma once

#include <string>
#include <vector>

namespace benchexport {

// Queues the files and combines them into out (PDF or OFD by its extension)
// at 200 dpi, as the photograph server does; CombineMultiFile's result.
int Export(const std::vector<std::string>& files, const std::string& out);

// The floor of a document made of the files: each read once and written one
// after another into out, which is flushed to the disk (fsync) and closed, as
// the export does with its document. False on any failure.
bool WriteFloor(const std::vector<std::string>& files, const std::string& out);

struct ChildRun
{
    bool ok = false;
    double seconds = 0;     // as the child measured its work, start-up excluded
    double wallSeconds = 0; // the whole child, start-up included
    double peakMb = 0;      // its peak resident memory, as the child reported it (0 for other commands)
};

// Runs "self --export|--floor out files..." in a fresh process with its output
// discarded: the child times the export (or the floor) itself.
ChildRun RunChild(const std::string& self, const char* mode, const std::string& out,
                  const std::vector<std::string>& files);

// Runs a command with its output discarded; its wall time, and what it
// reported as a child of this program (ReportSeconds).
ChildRun RunQuietly(const std::vector<std::string>& args);

// The child side of RunChild: handles argv when it asks for a child's work and
// answers its exit status, else -1 (not a child).
int ChildMain(int argc, char** argv);

double WallSeconds();

// A child's report of its own seconds and peak memory to RunChild or
// RunQuietly; false when it could not be sent.
bool ReportSeconds(double seconds);

// The size of a file in MiB, 0 when it is missing.
double FileMb(const std::string& path);

} // namespace benchexport
