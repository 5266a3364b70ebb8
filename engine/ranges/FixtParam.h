#pragma once
// A two-port fixture network read from a Touchstone ".s2p" file, given at any frequency.
// A scan range keeps one for the de-embedding and one for the embedding of each port and
// samples it at its sweep frequencies.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Types.h"

// The longest line, in characters without its line end, that the reader takes: a line
// whose part before its "!" is longer refuses the file, before the option line as after
// it. A comment is as long as it likes.
inline constexpr std::size_t MaxDataLineLength = 639;

// Takes lines off the front of `text` until one that is neither empty nor a comment (first
// character "!"), and gives it without its line feed (and the carriage return before it).
// Nothing else is trimmed: blanks before "!" make a data line. False at the end of the text.
bool ReadDataLine(std::string_view& text, std::string& line);

// The same rules, but a line ends at a carriage return, a line feed or the pair of them, so
// files with any of the three line ends read whole; and the line is a view into `text`,
// not a copy. (LoadFromFile passes over indented comments and lines of blanks as well.)
bool NextDataLine(std::string_view& text, std::string_view& line);

// Why a fixture file left the network empty.
enum class TFixtFileFault : std::uint8_t {
  None,        // read
  NoFile,      // there, but not readable
  Missing,     // not there: no file, or a folder
  OptionLine,  // no option line, or one the reader does not take; a 2.0 header not taken
  Encoding,    // UTF-16 or UTF-32 text
  PortCount,   // named ".sNp" with N other than 2: not a two-port network
  NoData,      // fewer than two data lines
  CutShort,    // the last line has no line end (a comment's may lack it), or a 2.0 file no [End]
  DataLine,    // a line after the option line that reads as no data or noise line, whole
  Order,       // a frequency not above the one before
  Empty,       // nothing but blanks and line ends
};

// What the operator, or a client, is told when a file gave no network, in general words
// (a load says which line); empty for a file that was read, or that was not there or
// could not be read (its reader says why).
std::string FixtureFileFaultText(TFixtFileFault fault);

// The file a fixture network's name reads: a bare name in the fixture folder, a name with
// folders but no root (a client's "sub/net.s2p", kept so in a state) from the data folder,
// as the client named it, never from the program's working folder; a path from the root as
// it is. Empty for a name that climbs out of the data folder.
std::string FixtureFilePath(const std::string& name);

struct TFixtureFile;
class TFixtParam;

// Reads the network of a fixture file the operator chose (core/FixtureImport.h) into
// `network`. Gives the reason the file is refused, or "" when it gave a network that may
// be taken: a file that gives none is refused, and so is one that would replace other
// bytes under its name while another fixture network reads that name (`otherUser` names
// it, or gives "" for none; asked only then): that fixture would change at its next read.
std::string ReadChosenFixtureNetwork(TFixtParam& network, const TFixtureFile& file,
                                     const std::function<std::string()>& otherUser);

class TFixtParam {
 public:
  TFixtParam() = default;

  // Replaces the network with the file's data; the name gets ".s2p" and the fixture
  // folder when it has none. The file is taken only whole: every point of it, or none.
  // A file that cannot be read right leaves the network empty and says why; the caller may
  // also look at the length of Frequencies. (One point is no network: it would interpolate
  // to zero everywhere and correct with an all-zero fixture.) The file's reference
  // impedance ("R 75", 50 ohm when it names none) is converted to the system impedance,
  // which the simulation works in. The file may be code page 1251 or UTF-8, with CR LF, LF
  // or CR line ends; UTF-16 and UTF-32 are refused (Encoding).
  // Touchstone 1.1: blank and comment lines, then the option line ("#", and in any order
  // and letter case the unit, "S", the format and "R" with a positive impedance, each with
  // its default). After it every line is a data line of 9 numbers, noise parameters of 5
  // after the last point (from a frequency not above it), or blank; "!" ends a line's data
  // wherever it stands; a second option line refuses the file. Touchstone 2.0 (a file that
  // begins with "[Version] 2.0"): a two-port header, [Network Data] whose points may run
  // over several lines, [Noise Data], and [End], where the file is whole.
  // Each number is read whole (no text after it, "." or "," as decimal mark) and finite;
  // in the DB format a magnitude of "-inf" dB is zero. A point's frequency is above the one
  // before, a repeat of the point before passed over. Any other line refuses the file
  // (DataLine, Order), and so does a 1.1 file's last line without its line end unless it
  // is a comment (CutShort). `why`, when given, receives the reason to show, the line's
  // number and text included, or the cause of a file that cannot be read.
  TFixtFileFault LoadFromFile(const std::string& file, std::string* why = nullptr);
  // The same on a file's bytes already read; `name` (its path or bare name) tells the port
  // count by its extension.
  TFixtFileFault LoadFromBytes(std::string_view bytes, std::string_view name, std::string* why = nullptr);

  // Makes the network again from the file's own numbers, kept as read, at the system
  // impedance `z0` (ohm): what LoadFromFile gives at that impedance, however often it
  // changes. Points with no finite form at `z0` are left out until an impedance at which
  // they have one; fewer than two leave the network empty meanwhile. A network filled by
  // hand stays as it is.
  void ConvertTo(double z0);

  // The S-parameters at `frequency` (Hz), linear between the two neighbouring points in
  // magnitude and phase, extrapolated from the end segments outside the file's range. All
  // zero for a network of fewer than two points. The segment is the one the walk from the
  // first point stops at, found in O(log n) for a loaded file, in any file order.
  void Interpolate(double frequency, TComplex& s11, TComplex& s21, TComplex& s12, TComplex& s22) const;

  // Always of one length; frequencies in Hz in file order (rising in a loaded network; a
  // network filled by hand is taken as it is).
  TDoubles Frequencies;
  TComplexes S11;
  TComplexes S21;
  TComplexes S12;
  TComplexes S22;

 private:
  // The file's data lines as read (every line of nine numbers, in file order, frequencies
  // in Hz), at its reference impedance FileReference; kept only while that is usable, which
  // is when a change of the system impedance can convert them. Converted is the impedance
  // the public fields stand at.
  double FileReference = 0;
  double Converted = 0;
  TDoubles ReadFrequencies;
  std::vector<TMatrix2x2> ReadPoints;
  void MakeFromRead(double z0);
  void ClearPoints();
  // Leaves the network empty and gives `fault`, with `why` set to the reason (the general
  // one of the fault when `reason` is empty).
  TFixtFileFault Refuse(TFixtFileFault fault, const std::string& reason, std::string* why);
  // No network and no file numbers.
  void Empty();

  // PassLevels[i]: the least frequency at which the walk passes points 1 to i (the running
  // maximum of their frequencies, NaN once one of them is NaN, which nothing passes).
  // Built by LoadFromFile and ConvertTo; a network filled by hand, whose fields no longer
  // match it, is walked point by point.
  TDoubles PassLevels;
  void IndexFrequencies();
};
