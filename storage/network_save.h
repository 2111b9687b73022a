// Saving the network file as a stream: the program's two sections, "NEURON NETWORK" and the run
// section, are made key by key straight into their destination, and a file saved over is read
// line by line, so a save holds neither the old content nor the new one whole in memory.
//
// The bytes are those that IniFile gives after WriteNetworkAndRun, but for one thing: the
// program's two sections are replaced whole. In the first section of each name (the one IniFile
// reads; names match as IniFile matches them) every key line is either rewritten where it stands
// or, when the network has no such key any more (a larger network saved there before, a key
// repeated, a key the program never writes), dropped. Keys the section lacks follow its last key
// line, a missing section is added at the end of the file, and every added line ends with the
// file's first line end. Every other line (the byte-order mark, comments, blank lines and lines
// without '=' inside the two sections, other sections, a repeated section) stays byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "engine/network.h"
#include "storage/durable_file.h"
#include "storage/run_file.h"

// Saves `network` and `run` into `fileName`, keeping everything else the file holds as told
// above: the old file is copied line by line into a PendingFile, which is renamed over it at the
// end. Throws FileWriteError ("Unable to write to <fileName>") for a file that exists but cannot
// be read, and for everything PendingFile refuses or any failed read, write, flush or rename; the
// old file is then left byte for byte and no temporary file remains.
void SaveNetworkFile(const std::string& fileName, const TAVO_NETWORK& network,
                     const StoredRun& run);

// Appends to `file` the content of a new file that holds only the program's two sections (the
// bytes of NetworkAndRunText), a piece at a time. Throws FileWriteError on a failed write.
void AppendNetworkFile(PendingFile& file, const TAVO_NETWORK& network, const StoredRun& run);

// The content `old` as SaveNetworkFile leaves it; an empty `old` gives a new file's content.
std::string NetworkFileText(std::string_view old, const TAVO_NETWORK& network,
                            const StoredRun& run);
