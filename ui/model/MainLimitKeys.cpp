/*
 * Moves the active trace's limit line to a marker: the real part of the marker's response, rounded
 * to the response precision, becomes the line's offset.
 */
#include <algorithm>

#include "core/NumberText.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "traces/View.h"
#include "ui/model/Main.h"

void TMain::btLimitMarkerOfsClick(TObject* /*Sender*/) {
  TTrace* trace = ActiveTrace();
  if (!trace || !trace->Markers || trace->Markers->Count() == 0) return;
  const TMarkers& markers = *trace->Markers;
  // An index outside the list is clamped: with 3 markers, 5 picks marker 2.
  const TMarker& marker = *markers.Marker(std::clamp(markers.ActiveMarkerIndex, 0, markers.Count() - 1));
  if (!marker.Enabled) return;
  const TMarkerPropertiesBase* properties = MarkerProperties.get();
  const int digits = properties ? properties->ResponsePrecision : TMarkerPropertiesBase::DefaultResponsePrecision;
  trace->LimitLine->SetResponseOffset(RoundToDigits(digits, marker.GetY().Re));
}
