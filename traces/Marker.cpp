#include "traces/Marker.h"

#include "engine/Device.h"

TMarker::TMarker(TMarkers* owner, int index) : TFObject(owner), Index(index) {}

bool TMarker::PrepareTrackingSearch() { return Tracking; }

TMarkers::TMarkers(TTrace* trace)
    : TFContainer(nullptr),
      SearchMin(Device ? Device->MinFrequency : 0),
      SearchMax(Device ? Device->GetMaxFrequency() : 0),
      Trace(trace) {
  for (int i = 0; i < MarkerCount; ++i) CreateFObject<TMarker>(this, i);
}
