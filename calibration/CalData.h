#pragma once
// The calibration data of one channel: the measured responses of the standards, the
// readings of the mixer, power and receiver calibrations, the error terms a remote client
// supplies directly, the channel's calibration selections and its two loss tables.
//
// The measurement vectors hold one value per sweep point; whoever fills a vector sizes
// it. Only the selections and the loss tables go into the channel state: measured data
// is never saved, and a stimulus change empties it (ClearAll) unless the calibrator has
// locked the data while it reconfigures the channel.

#include <cstdint>
#include <memory>
#include <string>

#include "calibration/LossCompen.h"
#include "core/Types.h"
#include "engine/CalDataBase.h"
#include "engine/ranges/CalType.h"

class TCalData : public TCalDataBase {
 public:
  // Everything empty, the selections at their defaults, both loss tables reporting
  // through OnLossCompenChanged.
  TCalData();
  ~TCalData() override = default;
  TCalData(const TCalData&) = delete;
  TCalData& operator=(const TCalData&) = delete;

  // Ports and directions: 0 port 1, 1 port 2. Frequency index: 0 F1, 1 F2 of the
  // frequency-offset mode. Change the selections through their setters.
  int PortRefl = 0;   // port of the response-open, response-short and one-port calibrations
  int PortTrans = 0;  // source port of the response-thru and one-path two-port calibrations
  TComplexes LoadData[2];
  TComplexes OpenData[2];
  TComplexes ShortData[2];
  TComplexes ThruTransData[2];  // per source port
  TComplexes ThruMatchData[2];  // per source port
  TComplexes IsolationData[2];  // per source port
  // Set by the calibrator around its reconfiguration of the channel.
  bool Locked = false;
  // The kind chosen by the remote METHod commands; written directly.
  TCalType CalMethod = TCalType::ResponseThru;
  TComplexes SMCLoadData[2][2];
  TComplexes SMCOpenData[2][2];
  TComplexes SMCShortData[2][2];
  TComplexes SMCThruTransData[2][2];
  TComplexes SMCThruMatchData[2][2];
  TDoubles SMCPowerData[2][2];      // W, at every point of the power step
  TComplexes SMCReflData[2][2];     // raw reflection ratio taken with the power step
  TDoubles SMCRefRcvData[2][2];     // absolute reference receiver taken with the power step
  int VMCPort = 0;
  double VMCLOFrequency = 0.0;      // Hz
  std::uint8_t VMCIFFrequency = 0;  // 0 RF + LO, 1 RF - LO, 2 LO - RF
  TComplexes VMCLoad[2];
  TComplexes VMCOpen[2];
  TComplexes VMCShort[2];
  bool VMCSetupOption = true;
  // Also selects which loss table the operator edits.
  int PowerCalPort = 0;
  std::unique_ptr<TLossCompen> LossCompen[2];
  // The loss table the operator edits: the power calibration port's (any port but 2 reads
  // as port 1, as on the keys).
  TLossCompen* PowerCalLossTable() const { return LossCompen[PowerCalPort == 1 ? 1 : 0].get(); }
  TDoubles PowerCalReadings[2];  // W, per port
  int RcvCalPort = 0;
  int RcvSourcePort = 1;
  TDoubles RcvCalReadings[2];  // per receiver port
  // User error terms: ES, ER, ED per port; ET, EL, EX per source port.
  TComplexes CoefES[2];
  TComplexes CoefER[2];
  TComplexes CoefED[2];
  TComplexes CoefET[2];
  TComplexes CoefEL[2];
  TComplexes CoefEX[2];

  // Each stores the value and fires OnChange only when it changes. Ports are clamped to
  // 0..1 first; the LO frequency changes only beyond a relative 1e-12.
  void SetPortRefl(int port);
  void SetPortTrans(int port);
  void SetVMCPort(int port);
  void SetPowerCalPort(int port);
  void SetRcvCalPort(int port);
  void SetRcvSourcePort(int port);
  void SetVMCLOFrequency(double hz);
  void SetVMCIFFrequency(std::uint8_t relation);
  void SetVMCSetupOption(bool option);

  // The vectors for the callers to read, resize or fill. A port, direction or frequency
  // index other than 0 or 1 raises command error 200 "Execution Error".
  TComplexes& GetLoadData(int port);
  TComplexes& GetOpenData(int port);
  TComplexes& GetShortData(int port);
  TComplexes& GetThruTransData(int sourcePort);
  TComplexes& GetThruMatchData(int sourcePort);
  TComplexes& GetIsolationData(int sourcePort);
  TComplexes& GetSMCLoadData(int port, int freqIndex);
  TComplexes& GetSMCOpenData(int port, int freqIndex);
  TComplexes& GetSMCShortData(int port, int freqIndex);
  TComplexes& GetSMCThruTransData(int port, int freqIndex);
  TComplexes& GetSMCThruMatchData(int port, int freqIndex);
  TDoubles& GetSMCPowerData(int port, int freqIndex);
  TComplexes& GetSMCReflData(int port, int freqIndex);
  TDoubles& GetSMCRefRcvData(int port, int freqIndex);
  TComplexes& GetCoefES(int port);
  TComplexes& GetCoefER(int port);
  TComplexes& GetCoefED(int port);
  TComplexes& GetCoefET(int sourcePort);
  TComplexes& GetCoefEL(int sourcePort);
  TComplexes& GetCoefEX(int sourcePort);

  // Each empties its vectors and fires OnChange once when any of them held data. A port
  // outside 0..1 raises command error 200.
  void ClearResponseShort(int port);
  void ClearResponseOpen(int port);
  void ClearOnePort(int port);
  void ClearResponseThru(int sourcePort);
  // One index for the port and the direction.
  void ClearOnePath(int port);
  void ClearTwoPort();
  void ClearScalarMixer();
  void ClearVectorMixer(int port);
  void ClearPowerCal(int port);
  void ClearReceiverCal(int port);
  // The twelve user-term vectors, without an event.
  void ClearCoefficients();
  // Unless Locked: the two-port set, the scalar-mixer set, the vector-mixer, power and
  // receiver data of both ports, each clear with its own event. The user terms and the
  // selections stay.
  void ClearAll() override;

  // The nine selections that differ from their defaults, then the loss tables of port 1
  // and port 2 in the sub-sections Section + "\LossCompen[0]" and "\LossCompen[1]".
  void SaveToIni(TCustomIniFile* Ini, const std::string& Section) const override;
  // Every selection from its key, an absent key giving its default, through its setter;
  // then both loss tables.
  void LoadFromIni(const TCustomIniFile* Ini, const std::string& Section) override;

  // The OnChange of both loss tables: passes the change on with this object as Sender.
  void OnLossCompenChanged(TObject* Sender);

  static std::string LossCompenSection(const std::string& Section, int port);

 private:
  void Changed();
  void SetPort(int& field, int port);
};

// The concrete calibration data behind a channel's interface. Throws std::logic_error
// when the object is not one, which only a wrongly built channel can cause.
TCalData& CalDataOf(TCalDataBase& data);

// Installs the factory that gives every new channel a TCalData.
void InstallCalDataFactory();
