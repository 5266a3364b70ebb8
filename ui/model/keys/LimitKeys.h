#pragma once
// The limit and ripple tests of the active trace ("Limit Test", "Ripple Limit" under
// "Analysis"): the tests and their lines, the fail sign, the tables in their bottom-panel
// editors, the limit line's offsets, and the tables' files.

#include "ui/model/keys/KeyBindings.h"

// --- "Limit Test" and its pages.
void btLimitTestOnClick(KeyContext& context, KeyId key);
void btShowLimitClick(KeyContext& context, KeyId key);
// Both "Fail Sign" keys: the active channel window's one indicator.
void btFailSignOnClick(KeyContext& context, KeyId key);
void btLimitDeleteClick(KeyContext& context, KeyId key);
void btLimitAddClick(KeyContext& context, KeyId key);
void btLimitClearOKClick(KeyContext& context, KeyId key);
void btLimitClearCancelClick(KeyContext& context, KeyId key);
void btLimitSaveClick(KeyContext& context, KeyId key);
void btLimitLoadClick(KeyContext& context, KeyId key);
double btLimitStimulusOfsGetValue(KeyContext& context, KeyId key);
void btLimitStimulusOfsSetValue(KeyContext& context, KeyId key, double value);
void btLimitStimulusOfsIncrement(KeyContext& context, KeyId key, double& value, int rate);
double btLimitResponseOfsGetValue(KeyContext& context, KeyId key);
void btLimitResponseOfsSetValue(KeyContext& context, KeyId key, double value);
void btLimitResponseOfsIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btLimitMarkerOfsClick(KeyContext& context, KeyId key);
// "Edit Limit Line" and "Clear Limit Table": the limit editor in front with the keyboard,
// and away again.
void bbLimitEditShow(KeyContext& context, PageId page);
void bbLimitEditHide(KeyContext& context, PageId page);

// --- "Ripple Limit" and its pages.
void btRippleTestClick(KeyContext& context, KeyId key);
void btShowRippleLimitClick(KeyContext& context, KeyId key);
// "OFF", "Absolute", "Margin": the readout by the key's position, then back to "Ripple
// Limit".
void btShowRippleValueOFFClick(KeyContext& context, KeyId key);
// The band shown 1-based.
double btShowRippleBandGetValue(KeyContext& context, KeyId key);
void btShowRippleBandSetValue(KeyContext& context, KeyId key, double value);
void btShowRippleBandIncrement(KeyContext& context, KeyId key, double& value, int rate);
void btRippleLimitDeleteClick(KeyContext& context, KeyId key);
void btRippleLimitAddClick(KeyContext& context, KeyId key);
void btRippleLimitClearOKClick(KeyContext& context, KeyId key);
void btRippleLimitClearCancelClick(KeyContext& context, KeyId key);
void btRippleLimitSaveClick(KeyContext& context, KeyId key);
void btRippleLimitLoadClick(KeyContext& context, KeyId key);
void bbRippleLimitEditShow(KeyContext& context, PageId page);
void bbRippleLimitEditHide(KeyContext& context, PageId page);

struct TActiveObjects;
struct TKeyWriter;
// The limit and ripple tests of the active trace and their tables.
void RefreshLimitKeys(const TKeyWriter& w, const TActiveObjects& a);
