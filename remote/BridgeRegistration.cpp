#include "remote/BridgeRegistration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

namespace {

// A record holds a few lines; anything longer is not one.
constexpr std::size_t MaxRecordBytes = 4096;

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FitsPort(unsigned long value) { return value > 0 && value <= 65535; }

}  // namespace

std::string BridgeRegistrationPath(const std::string& presencePath) {
  return (std::filesystem::path(presencePath).parent_path() / BridgeRegistrationName).string();
}

bool WriteBridgeRegistration(const std::string& path, const TBridgeRegistration& record) {
  std::string text = "group " + std::to_string(record.Group) + "\n";
  for (const TPortMapping& m : record.Mappings)
    text += "map " + std::to_string(m.Program) + " " + std::to_string(m.Version) + " " + std::to_string(m.Port) + "\n";
  // Whole or not at all: a reader never sees half a record.
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text);
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<TBridgeRegistration> ReadBridgeRegistration(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      static_cast<std::size_t>(info.st_size) <= MaxRecordBytes) {
    text.resize(MaxRecordBytes + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == text.size()) break;
    }
    text.resize(got);
  }
  ::close(fd);
  if (text.empty() || text.size() > MaxRecordBytes) return std::nullopt;
  TBridgeRegistration record;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    long group = 0;
    unsigned long program = 0, version = 0, port = 0;
    char end = 0;
    if (first) {
      if (std::sscanf(line.c_str(), "group %ld%c", &group, &end) != 1 || group <= 0) return std::nullopt;
      record.Group = group;
      first = false;
    } else if (std::sscanf(line.c_str(), "map %lu %lu %lu%c", &program, &version, &port, &end) == 3 &&
               program <= UINT32_MAX && version <= UINT32_MAX && FitsPort(port)) {
      record.Mappings.push_back(
          {static_cast<std::uint32_t>(program), static_cast<std::uint32_t>(version), static_cast<std::uint16_t>(port)});
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return record;
}

TForgetResult ForgetMappings(IPortmapper& portmapper, const TBridgeRegistration& record) {
  TForgetResult result;
  if (record.Mappings.empty()) {
    result.Reached = true;
    return result;
  }
  // Asked only once it answers: a stopped portmapper holds each call for its time-out.
  if (!portmapper.Answers()) return result;
  for (const TPortMapping& m : record.Mappings) {
    // Unanswered, a look-up says nothing of the mapping, and a removal not answered may not
    // have happened: the record stays, and the rest waits for the next try.
    const std::optional<std::uint16_t> port = portmapper.Lookup(m.Program, m.Version);
    if (!port) return result;
    if (*port != m.Port) continue;
    if (!portmapper.Unset(m.Program, m.Version)) return result;
    ++result.Removed;
  }
  result.Reached = true;
  return result;
}

namespace {

// Removes the record at `path` if it is still the one of `group`.
void DropRecordOf(const std::string& path, long group) {
  const std::optional<TBridgeRegistration> now = ReadBridgeRegistration(path);
  if (now && now->Group == group) ::unlink(path.c_str());
}

}  // namespace

int ForgetBridgeRegistration(IPortmapper& portmapper, const std::string& path, long group) {
  const std::optional<TBridgeRegistration> record = ReadBridgeRegistration(path);
  if (!record || group <= 0 || record->Group != group) return 0;
  const TForgetResult result = ForgetMappings(portmapper, *record);
  if (result.Reached) ::unlink(path.c_str());
  return result.Removed;
}

TBridgeRegistrationCleanup::TBridgeRegistrationCleanup(IEventLoop& loop, IPortmapper& portmapper)
    : Loop(loop), Portmapper(portmapper) {}

TBridgeRegistrationCleanup::~TBridgeRegistrationCleanup() {
  Alive.reset();
  Loop.stopTimer(RetryTimer);
  if (Worker.joinable()) Worker.join();
}

void TBridgeRegistrationCleanup::Reaped(const std::string& path, long group) {
  const std::optional<TBridgeRegistration> record = ReadBridgeRegistration(path);
  if (!record || group <= 0 || record->Group != group) return;
  Waiting.push_back({path, *record});
  Start();
}

void TBridgeRegistrationCleanup::Retry() {
  // One under way that fails is tried again as soon as it reports.
  if (!Running.empty()) RetryAsked = true;
  Start();
}

void TBridgeRegistrationCleanup::Start() {
  if (!Running.empty() || Waiting.empty()) return;
  Loop.stopTimer(RetryTimer);
  RetryTimer = 0;
  if (Worker.joinable()) Worker.join();  // finished: its report came
  Running.swap(Waiting);
  std::vector<TBridgeRegistration> records;
  for (const TPending& p : Running) records.push_back(p.Record);
  Worker = std::thread([this, records = std::move(records), poster = Loop.poster(),
                        alive = std::weak_ptr<bool>(Alive)] {
    std::vector<TForgetResult> results;
    for (const TBridgeRegistration& record : records) {
      // After a call the portmapper left unanswered, the other records wait for the next
      // try: each would hold this thread, and the program's end that joins it, a second more.
      if (!results.empty() && !results.back().Reached) {
        results.emplace_back();
        continue;
      }
      results.push_back(ForgetMappings(Portmapper, record));
    }
    poster.post([this, alive, results = std::move(results)]() mutable {
      if (!alive.expired()) Done(std::move(results));
    });
  });
}

void TBridgeRegistrationCleanup::Done(std::vector<TForgetResult> results) {
  if (Worker.joinable()) Worker.join();
  int removed = 0;
  bool failed = false;
  std::vector<TPending> ran;
  ran.swap(Running);
  for (std::size_t i = 0; i < ran.size(); ++i) {
    removed += results[i].Removed;
    if (!results[i].Reached) {
      Waiting.push_back(std::move(ran[i]));
      failed = true;
      continue;
    }
    DropRecordOf(ran[i].Path, ran[i].Record.Group);
  }
  if (removed > 0 && OnRemoved) OnRemoved(removed);
  const bool asked = std::exchange(RetryAsked, false);
  if (Waiting.empty()) return;
  // Records of bridges reaped meanwhile go now; one whose portmapper did not answer, after
  // a while, or now when a bridge started meanwhile.
  if (!failed || asked) {
    Start();
    return;
  }
  if (RetryTimer == 0) {
    RetryTimer = Loop.startTimer(RetryMs, false, [this] {
      RetryTimer = 0;
      Start();
    });
  }
}

TRecordedPortmapper::~TRecordedPortmapper() {
  // A mapping still on record may still be mapped: its record stays for the main program.
  if (Wrote && Record.Mappings.empty()) ::unlink(Path.c_str());
}

void TRecordedPortmapper::KeepRecord(const std::string& path, long group) {
  Path = path;
  Record.Group = group;
}

bool TRecordedPortmapper::Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) {
  std::erase_if(Record.Mappings,
                [&](const TPortMapping& m) { return m.Program == program && m.Version == version; });
  Record.Mappings.push_back({program, version, port});
  // Recorded first: a bridge killed right after the mapping is made has it on record.
  Save();
  const bool made = Inner->Set(program, version, port);
  // Unanswered, it may still be made when rpcbind goes on, after this bridge ended: the
  // record stays for whoever takes the mappings back.
  if (!made && !Inner->LastCallUnanswered()) {
    Record.Mappings.pop_back();
    Save();
  }
  return made;
}

bool TRecordedPortmapper::Unset(std::uint32_t program, std::uint32_t version) {
  // Off the record only once the portmapper said it is gone.
  if (!Inner->Unset(program, version)) return false;
  const std::size_t before = Record.Mappings.size();
  std::erase_if(Record.Mappings,
                [&](const TPortMapping& m) { return m.Program == program && m.Version == version; });
  if (Record.Mappings.size() != before) Save();
  return true;
}

void TRecordedPortmapper::Save() {
  if (Path.empty()) return;
  if (Record.Mappings.empty()) {
    // Only a record of ours goes: the name may be another bridge's.
    if (Wrote) ::unlink(Path.c_str());
    Wrote = false;
    return;
  }
  // Unwritten, the mapping is still made: serving matters more than the clean-up.
  if (WriteBridgeRegistration(Path, Record)) Wrote = true;
}
