#pragma once
// The typed accessor layer of the ini-text stores and the small helpers every model object
// saves and loads itself with. Texts are UTF-8; numbers are written with "." whatever the
// locale and read with "." or ",". Every read gives its default when the section or key is
// missing or the text does not convert.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Types.h"

using TStrings = std::vector<std::string>;

// A point in time as days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string fileName) : FileNameText(std::move(fileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return FileNameText; }

  virtual bool SectionExists(std::string_view Section) const = 0;
  virtual std::string ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const = 0;
  virtual void WriteString(std::string_view Section, std::string_view Key, std::string_view Value) = 0;
  virtual void WriteRawString(std::string_view Section, std::string_view Line) = 0;
  // The value ReadString would return, as it stands in the store: valid until the store
  // next changes. False, leaving Value alone, when the section or the key is missing.
  virtual bool FindValue(std::string_view Section, std::string_view Key, std::string_view& Value) const = 0;
  // Hands the lines ReadSectionValues would list to `visit`, in order and without copying
  // them, until `visit` returns false. False when the section is missing.
  virtual bool ForEachSectionValue(std::string_view Section,
                                   const std::function<bool(std::string_view Line)>& visit) const = 0;

  // Decimal with optional sign, or hexadecimal after "$" or "0x" (up to 32 bits, taken as
  // a two's-complement pattern). Anything else, or a value beyond int, gives Default.
  virtual int ReadInteger(std::string_view Section, std::string_view Key, int Default) const;
  virtual void WriteInteger(std::string_view Section, std::string_view Key, int Value);
  // True when ReadInteger gives non-zero, so "True" or "yes" give the default.
  virtual bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;
  // "1" or "0".
  virtual void WriteBool(std::string_view Section, std::string_view Key, bool Value);
  // Two upper-case hexadecimal digits per byte; reading stops at the first pair that is
  // not hexadecimal. Returns the number of bytes placed in Stream.
  virtual int ReadBinaryStream(std::string_view Section, std::string_view Key,
                               std::vector<std::uint8_t>& Stream) const;
  // ISO 8601: "2024-05-17", "13:45:00" (".250" with milliseconds), "2024-05-17T13:45:00".
  virtual TDateTime ReadDate(std::string_view Section, std::string_view Key, TDateTime Default) const;
  virtual TDateTime ReadDateTime(std::string_view Section, std::string_view Key, TDateTime Default) const;
  // "." or "," as decimal separator, exponent forms accepted; "nan", "inf", hexadecimal
  // floats and values beyond a double give Default.
  virtual double ReadFloat(std::string_view Section, std::string_view Key, double Default) const;
  virtual TDateTime ReadTime(std::string_view Section, std::string_view Key, TDateTime Default) const;
  virtual void WriteBinaryStream(std::string_view Section, std::string_view Key,
                                 const std::vector<std::uint8_t>& Stream);
  virtual void WriteDate(std::string_view Section, std::string_view Key, TDateTime Value);
  virtual void WriteDateTime(std::string_view Section, std::string_view Key, TDateTime Value);
  // At most 15 significant digits, "." always; fixed form for 1e-5 <= |x| < 1e15,
  // otherwise "E" form ("2.5E-7"); "NAN", "INF", "-INF" for non-finite values.
  virtual void WriteFloat(std::string_view Section, std::string_view Key, double Value);
  virtual void WriteTime(std::string_view Section, std::string_view Key, TDateTime Value);

  virtual void ReadSection(std::string_view Section, TStrings& Strings) const = 0;
  virtual void ReadSections(TStrings& Strings) const = 0;
  virtual void ReadSectionValues(std::string_view Section, TStrings& Strings) const = 0;
  virtual void EraseSection(std::string_view Section) = 0;
  virtual void DeleteKey(std::string_view Section, std::string_view Key) = 0;
  virtual void UpdateFile() = 0;
  virtual bool ValueExists(std::string_view Section, std::string_view Key) const = 0;

 protected:
  std::string FileNameText;
};

// The text WriteFloat writes for a value.
std::string IniFloatText(double value);

// Name + "[" + Index + "]": the key of the Index-th (0-based) element of a list setting.
std::string IndexedKey(const std::string& Name, int Index);

// Each writes the key only when Value differs from Default and returns true when it
// wrote. Doubles are equal within a relative 1e-12 (so 0 equals only 0); texts compare
// byte for byte.
bool WriteFloatIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, double Value,
                            double Default);
bool WriteIntegerIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, int Value,
                              int Default);
bool WriteBoolIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, bool Value,
                           bool Default);
bool WriteStringIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key,
                             const std::string& Value, const std::string& Default);

// Writes nothing for a value that counts as zero; otherwise "re im", each with nine
// significant digits in exponent form ("5.00000000E-01 -2.50000000E-01").
bool WriteComplexIfNotZero(TCustomIniFile* Ini, std::string_view Section, std::string_view Key,
                           const TComplex& Value);

// The value as a number list: exactly two numbers give (re, im), anything else 0.
TComplex ReadComplex(const TCustomIniFile* Ini, std::string_view Section, std::string_view Key);

// Every element i of Values as ReadComplex of IndexedKey(Name, i) gives it, in one walk
// through the section instead of a lookup per element.
void ReadIndexedComplexes(const TCustomIniFile* Ini, std::string_view Section, std::string_view Name,
                          TComplexes& Values);
