#pragma once
// Factory test 10: the isolation between the ports, S21 and S12 against a normalisation
// sweep, averaged in three frequency bands.

class TFactoryReport;

// The grid "gr10" with its band column and the section "10".
void RegisterFactoryTest10(TFactoryReport& report);
// The set-up when the tab shows: three segments over the bands, S21 and S12.
void FactoryTest10Show(TFactoryReport& report);
// Both traces against their memory after a completed sweep.
void FactoryTest10Normalise(TFactoryReport& report);
// The band means at 1 Hz, then the evaluation; a cancelled wait changes nothing.
void MeasureFactoryTest10(TFactoryReport& report);
void EvaluateFactoryTest10(TFactoryReport& report);
