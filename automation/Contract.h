#pragma once
// The automation contract as tables: every interface of the node tree and its members
// (kind, parameter types, result type or child interface), read from Contract.def. Calls
// go by name; slots and DISPIDs are kept as metadata of the original binary contract.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/AsciiText.h"  // names compare through SameNameIgnoringCase
#include "remote/PathText.h"

enum class TValueType : std::uint8_t { None, I4, R8, BSTR, BOOL, VARIANT, Node };

inline constexpr int NoInterface = -1;

struct TContractMember {
  int Interface = NoInterface;
  int Slot = 0;
  int DispId = 0;
  std::string_view Name;
  TMemberKind Kind = TMemberKind::Get;
  std::vector<TValueType> Params;
  TValueType Result = TValueType::None;  // Node: the member returns a child node
  int Child = NoInterface;               // the child's interface when Result is Node
};

struct TContractInterface {
  std::string_view Name;
  std::vector<int> Members;  // indexes into TContract::Members, in slot order
};

class TContract {
 public:
  // The one contract, made on first use.
  static const TContract& Get();

  std::vector<TContractInterface> Interfaces;
  std::vector<TContractMember> Members;
  int RootInterface = NoInterface;  // IKvezo716
  int ScpiInterface = NoInterface;  // ISCPI

  // Whole name, letter case ignored; NoInterface or -1 when not found.
  int FindInterface(std::string_view name) const;
  int FindMember(int iface, std::string_view name, TMemberKind kind) const;
  // Some member of that name, whatever its kind.
  bool HasName(int iface, std::string_view name) const;

 private:
  TContract();
  struct TNameEntry {
    std::uint64_t Hash;
    int Member;
  };
  // Per interface: its members' names, hashed with case folded, sorted by hash.
  std::vector<std::vector<TNameEntry>> Names;
  static std::uint64_t FoldedHash(std::string_view name);
};
