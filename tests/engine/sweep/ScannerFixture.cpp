/*
 * Puts requests into short words, makes points with distinguishable numbers, and runs a scanner
 * against a recording session. A scanner test starts with SetUp, which creates the module and
 * installs a session factory; Connect then opens a session and clears the log. Ranges and session
 * write into the fixture's one log, which TakeLog and TakeBatches hand over and empty. TearDown
 * detaches the handlers before it destroys the module and resets the application context.
 */
#include "tests/engine/sweep/ScannerFixture.h"

#include <algorithm>

#include "engine/sweep/ServiceSettings.h"

std::string Describe(const TCmdRequest& request) {
  const std::uint16_t code = request.Code();
  switch (code) {
    case scEndOfBatch:
      return "end";
    case scInit:
      return "init";
    case scPointSetup:
      return "setup";
    case scResyncMarker:
      return "marker";
    case scReferenceSource:
      return "ref";
    case scStatus:
      return "status";
    case scArmTrigger:
      return "arm";
    case scRFOut:
      return "rf";
    default:
      break;
  }
  // Has to come before the decoding below, which would read a remaining control code as a port and
  // a point.
  if (IsControlCode(code)) return "control";
  const TPointCode point = DecodePointCode(code);
  return "P" + std::to_string(point.SourcePort + 1) + ":" + std::to_string(point.Index) +
         (point.SecondOffsetPass ? "*" : "");
}

std::vector<std::string> Describe(const TRequestBatch& batch) {
  std::vector<std::string> words;
  for (const TCmdRequest& request : batch) words.push_back(Describe(request));
  return words;
}

std::string DescribeBatch(const TRequestBatch& batch) {
  std::string text;
  for (const TCmdRequest& request : batch) {
    if (!text.empty()) text += ' ';
    text += Describe(request);
  }
  return text;
}

// Point 2 gets the ordinary word 2000, and its offset block [1][0] is k = 3 with 2300 for the
// source and 2350 for the local oscillator. On port 2 its power step is 12 and its DAC code 102.
// Power steps of the two ports stay apart up to ten points; at point 10, port 1 reaches the 10 of
// port 2's point 0.
std::vector<TFakePoint> DistinctPoints(int n) {
  std::vector<TFakePoint> points(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    TFakePoint& point = points[static_cast<std::size_t>(p)];
    const auto word = [p](int k) { return static_cast<std::uint64_t>(1000 * p + 100 * k); };
    point.Synth.Source.DdsWord = word(0);
    point.Synth.Lo.DdsWord = word(0) + 50;
    for (int s = 0; s < 2; ++s) {
      for (int r = 0; r < 2; ++r) {
        TSynthBlock& block = point.FOM[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
        block.Source.DdsWord = word(1 + 2 * s + r);
        block.Lo.DdsWord = word(1 + 2 * s + r) + 50;
      }
    }
    for (int port = 0; port < 2; ++port) {
      point.Power[static_cast<std::size_t>(port)] = {static_cast<std::uint16_t>(10 * port + p),
                                                     static_cast<std::uint16_t>(100 * port + p)};
    }
    point.Frequency = 1e9 + 1e6 * p;
  }
  return points;
}

TVendorResult TRecordingSession::VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) {
  // Recorded before the check for an active session, so tests also see calls that get the default
  // result.
  VendorCalls.push_back(request);
  if (!IsActive) return {};
  // Value carries the low 16 bits of the address and Index the high ones: 0x0010 with Index 1 is
  // 0x10010.
  const std::uint32_t address = request.Value | (static_cast<std::uint32_t>(request.Index) << 16);
  if (request.Request == vrEepromRead) {
    // A transfer that runs over the end is shortened, and the result reports the shortened count:
    // 4 bytes from 0x27FFE in the 0x28000 bytes give 2.
    const std::size_t n = std::min<std::size_t>(data.size(), Eeprom.size() - std::min<std::size_t>(address, Eeprom.size()));
    std::copy_n(Eeprom.begin() + address, n, data.begin());
    return {true, static_cast<int>(n)};
  }
  if (request.Request == vrEepromWrite) {
    const std::size_t n = std::min<std::size_t>(data.size(), Eeprom.size() - std::min<std::size_t>(address, Eeprom.size()));
    std::copy_n(data.begin(), n, Eeprom.begin() + address);
    return {true, static_cast<int>(n)};
  }
  // Other requests succeed with zero bytes and leave the data untouched.
  return {true, 0};
}

// The port counts from 1 as in the described words, the index from 0. The value a becomes the real
// part of the first reading; the other two are fixed at 0 and 1.
TCmdReply PointReply(int port, int index, double a, bool secondPass) {
  return EncodePointReply(EncodePointCode({index, port - 1, secondPass}), TComplex(a, 0), TComplex(0, 0),
                          TComplex(1, 0));
}

TCmdReply EndReply() { return EncodeControlReply(scEndOfBatch); }

void ScannerTest::SetUp() {
  TAppContext::Instance().Reset();
  TAppContext::Instance().Attach<IPowerWords>(&Words);
  Module = std::make_unique<TScannerModule>();
  Module->DataModuleCreate();
  Scanner = Module->Scanner.get();
  // Runs when the scanner asks for a session, so Session is null until then. The caller gets the
  // ownership; Session is a plain pointer for the tests and refers to the session made last.
  Scanner->SessionFactory = [this] {
    auto session = std::make_unique<TRecordingSession>(&Log);
    Session = session.get();
    return session;
  };
}

void ScannerTest::TearDown() {
  // The tests' handlers refer to their locals; the main window clears its events too.
  if (Scanner) {
    for (TScanner::TEvent* event : {&Scanner->OnStateChange, &Scanner->OnReady, &Scanner->OnDisconnect,
                                    &Scanner->OnModelDetected, &Scanner->OnLoadFailed, &Scanner->OnStatus, &Scanner->OnCycleStart,
                                    &Scanner->OnRangeDone, &Scanner->OnCycleDone, &Scanner->OnTriggerStateChange}) {
      *event = nullptr;
    }
  }
  // Goes before the context reset, so the attached words, clock and loop can still be found while
  // the module is destroyed. Scanner dangles from here on.
  Module.reset();
  TAppContext::Instance().Reset();
}

void ScannerTest::Connect() {
  Scanner->OpenSession();
  // A failed assertion leaves only this function, not the calling test, and the log then keeps its
  // lines.
  ASSERT_TRUE(Scanner->Active);
  Log.clear();
}

TFakeRange* ScannerTest::AddRange(const std::string& name) {
  // The scanner is passed as the owner, so the returned pointer is not for the caller to delete.
  return CreateFObject<TFakeRange>(Scanner, name, &Log);
}

void ScannerTest::UseEventLoop() {
  // The loop and the context share one Clock, so timers and time readings agree.
  Loop = std::make_unique<ManualEventLoop>(Clock);
  TAppContext::Instance().Attach<IClock>(&Clock);
  TAppContext::Instance().Attach<IEventLoop>(Loop.get());
}

TLog ScannerTest::TakeLog() { return std::exchange(Log, {}); }

TLog ScannerTest::TakeBatches() {
  TLog batches;
  // Empties the whole log, so lines other than batches are lost for a later TakeLog. The prefix
  // has six characters: "batch setup P1:0 end" becomes "setup P1:0 end".
  for (const std::string& line : TakeLog()) {
    if (line.rfind("batch ", 0) == 0) batches.push_back(line.substr(6));
  }
  return batches;
}
