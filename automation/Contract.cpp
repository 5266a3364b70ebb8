/*
 * Turns the macro rows of Contract.def into the lookup tables that path calls are resolved with.
 * The rows are expanded once into interface names and once into members; the constructor then
 * replaces interface names by indexes, splits the parameter lists and tells scalar results from
 * child interfaces. Last it builds a list of name hashes per interface, sorted for the binary
 * search in FindMember. After construction the tables are only read.
 */
#include "automation/Contract.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// One row of Contract.def as written there: Params is a comma-separated list of type names, Result
// a scalar type name, an interface name or empty.
struct TRawMember {
  const char* Interface;
  int Slot;
  int DispId;
  const char* Name;
  TMemberKind Kind;
  const char* Params;
  const char* Result;
};

constexpr TMemberKind Get = TMemberKind::Get;
constexpr TMemberKind Put = TMemberKind::Put;
constexpr TMemberKind Method = TMemberKind::Method;

// The same file is included twice: here the member macro expands to nothing, below the interface
// macro does. The #undef lines let the second pass define both again.
const char* const RawInterfaces[] = {
#define KVEZO_INTERFACE(name) name,
#define KVEZO_MEMBER(iface, slot, dispid, name, kind, params, result)
#include "automation/Contract.def"
#undef KVEZO_INTERFACE
#undef KVEZO_MEMBER
};

const TRawMember RawMembers[] = {
#define KVEZO_INTERFACE(name)
#define KVEZO_MEMBER(iface, slot, dispid, name, kind, params, result) \
  {iface, slot, dispid, name, kind, params, result},
#include "automation/Contract.def"
#undef KVEZO_INTERFACE
#undef KVEZO_MEMBER
};

// None for an unknown name is what lets the constructor go on to take a result as an interface
// name.
TValueType ScalarType(std::string_view t) {
  if (t == "I4") return TValueType::I4;
  if (t == "R8") return TValueType::R8;
  if (t == "BSTR") return TValueType::BSTR;
  if (t == "BOOL") return TValueType::BOOL;
  if (t == "VARIANT") return TValueType::VARIANT;
  return TValueType::None;
}

}  // namespace

std::uint64_t TContract::FoldedHash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : name) {
    // The cast keeps a byte above 127 from sign-extending into the upper bits of the hash where
    // char is signed.
    h ^= static_cast<unsigned char>(AsciiUpper(c));
    h *= 1099511628211ull;
  }
  return h;
}

const TContract& TContract::Get() {
  static const TContract contract;
  return contract;
}

TContract::TContract() {
  std::unordered_map<std::string_view, int> byName;
  for (const char* name : RawInterfaces) {
    byName.emplace(name, static_cast<int>(Interfaces.size()));
    Interfaces.push_back(TContractInterface{name, {}});
  }
  RootInterface = byName.at("IKvezo716");
  ScpiInterface = byName.at("ISCPI");
  // Made before the first window: one allocation instead of a copy at every growth.
  Members.reserve(std::size(RawMembers));
  for (const TRawMember& raw : RawMembers) {
    TContractMember m;
    // A row naming an interface that is not listed makes `at` throw, so the contract is not made
    // at all.
    m.Interface = byName.at(raw.Interface);
    m.Slot = raw.Slot;
    m.DispId = raw.DispId;
    m.Name = raw.Name;
    m.Kind = raw.Kind;
    std::string_view params = raw.Params;
    // "I4,R8" gives I4 and leaves "R8"; with no comma left the whole rest is taken and the loop
    // ends. An empty list gives no parameters.
    while (!params.empty()) {
      const std::size_t comma = params.find(',');
      m.Params.push_back(ScalarType(params.substr(0, comma)));
      params = comma == std::string_view::npos ? std::string_view{} : params.substr(comma + 1);
    }
    const std::string_view result = raw.Result;
    m.Result = ScalarType(result);
    if (m.Result == TValueType::None && !result.empty()) {
      m.Result = TValueType::Node;
      m.Child = byName.at(result);
    }
    // Must come before the push_back: the current size is the index this member is about to get.
    Interfaces[static_cast<std::size_t>(m.Interface)].Members.push_back(static_cast<int>(Members.size()));
    Members.push_back(std::move(m));
  }
  Names.resize(Interfaces.size());
  for (std::size_t i = 0; i < Interfaces.size(); ++i) {
    for (int member : Interfaces[i].Members)
      Names[i].push_back({FoldedHash(Members[static_cast<std::size_t>(member)].Name), member});
    // Sorted only once filled; a getter and a putter of one name share a hash and so end up side
    // by side.
    std::stable_sort(Names[i].begin(), Names[i].end(),
                     [](const TNameEntry& a, const TNameEntry& b) { return a.Hash < b.Hash; });
  }
}

int TContract::FindInterface(std::string_view name) const {
  for (std::size_t i = 0; i < Interfaces.size(); ++i)
    if (SameNameIgnoringCase(Interfaces[i].Name, name)) return static_cast<int>(i);
  return NoInterface;
}

int TContract::FindMember(int iface, std::string_view name, TMemberKind kind) const {
  if (iface < 0 || static_cast<std::size_t>(iface) >= Names.size()) return -1;
  const auto& names = Names[static_cast<std::size_t>(iface)];
  const std::uint64_t h = FoldedHash(name);
  auto it = std::lower_bound(names.begin(), names.end(), h,
                             [](const TNameEntry& e, std::uint64_t v) { return e.Hash < v; });
  // Walks the whole run of equal hashes, since the kinds of one name share it; the name is
  // compared too, because different names may collide.
  for (; it != names.end() && it->Hash == h; ++it) {
    const TContractMember& m = Members[static_cast<std::size_t>(it->Member)];
    if (m.Kind == kind && SameNameIgnoringCase(m.Name, name)) return it->Member;
  }
  return -1;
}

bool TContract::HasName(int iface, std::string_view name) const {
  return FindMember(iface, name, TMemberKind::Get) >= 0 ||
         FindMember(iface, name, TMemberKind::Put) >= 0 ||
         FindMember(iface, name, TMemberKind::Method) >= 0;
}
