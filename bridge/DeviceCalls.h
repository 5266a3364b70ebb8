#pragma once
// The automation calls that the device core itself makes: the main program's part of *CLS
// and the remote state that follows the bus's remote/local events. The automation client
// implements them; each returns the code to report for its failure (as its handlers would
// report it) or 0, and the core pushes that code where the order of its own steps wants it.
//
// A call may wait for the main program while the transport keeps answering the bus, so
// events can arrive inside one; the core never makes a second call from inside a first.

class IDeviceCalls {
 public:
  virtual ~IDeviceCalls() = default;
  virtual int CLS() = 0;     // IEEE4882.CLS: clears the main program's status events
  virtual int LOCal() = 0;   // SYSTem.LOCal
  virtual int REMote() = 0;  // SYSTem.REMote
  virtual int RWLock() = 0;  // SYSTem.RWLock
};
