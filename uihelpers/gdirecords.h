// Stored pen, brush and font items: widening of the older platform forms in place, font items kept
// in step with the screen resolution, and conversions between point sizes and font heights.
// The record layouts themselves (LOGPENcrx 28 bytes, LOGBRUSHcrx 32, LOGFONTcrx 108) are the
// canvas's (platform/canvas_records.h); a "context" here is a canvas, null meaning the screen.
#pragma once
#include <cstdint>
#include <functional>

#include "halvex/halvex.h"
#include "platform/canvas.h"
#include "platform/canvas_records.h"

// The marker written at offset 92 of every 108-byte font record.
constexpr std::uint32_t kLOGFONTcrxMarker = 3300;

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The process screen resolution (vertical pixels per inch); below 1 until first measured.
int LOGFONTcrxScreenDPI();
// Sets it (0 makes the next font declaration measure it again).
void LOGFONTcrxSetScreenDPI(int dpi);
// Measures it now from the main window and keeps it; returns it. Without a main window (or a
// display) the measurer gives 96.
int LOGFONTcrxMeasureScreenDPI();
// Replaces the measurer (tests inject resolutions); an empty function restores the default.
void LOGFONTcrxSetDPIMeasurer(std::function<int()> measure);

// Widen the named item in place when its stored value is shorter than the wide form; 1 when
// widened, 0 when the item is missing or already wide. Never raise.
int LOGPEN2LOGPENcrx(const QevmsgField& field, const wchar_t* name);
int LOGBRUSH2LOGBRUSHcrx(QevmsgAttr& attrs, const wchar_t* name);
int LOGBRUSH2LOGBRUSHcrx(const QevmsgField& field, const wchar_t* name);

// Declares the font item (default def, which is brought into step when used) or brings a stored
// one into the 108-byte form and into step with the screen; the item's handle.
QevmsgObject LOGFONTcrxDeclareItem(QevmsgField& field, const wchar_t* name, LOGFONTcrx& def);

// Before storing: point size from the height when not set; records the screen resolution.
void LOGFONTcrxGlobalise(LOGFONTcrx& f, plat::Canvas* dc = nullptr);
// After loading: the height for the current screen resolution when the stored one differs.
void LOGFONTcrxLocaliseDPI(LOGFONTcrx& f, plat::Canvas* dc = nullptr);
// Height from the point size on the context.
void LOGFONTcrxRestore(LOGFONTcrx& f, plat::Canvas* dc = nullptr);
// Point size from the height on the context.
void LOGFONTcrxSerialise(LOGFONTcrx& f, plat::Canvas* dc = nullptr);

// A height of 0 or more is a point size already; a negative one is converted at the context's
// resolution.
unsigned LOGFONT2PointSize(plat::Canvas* dc, const LOGFONTW& lf);
long LOGFONT2PointSize(long h);  // at the process screen resolution
// A negative height is pixels already; 0 or more is points.
unsigned LOGFONT2PixelSize(plat::Canvas* dc, const LOGFONTW& lf);
unsigned LOGFONT2PixelSize(plat::Canvas* dc, long h);
long Point2LOGFONTSize(plat::Canvas* dc, long points);
// The integer text-metric height of the font on the context; 0 without a context.
long LOGFONT2cellHeight(plat::Canvas* dc, const LOGFONTW& lf);

// Stock font objects.
constexpr int OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
              DEVICE_DEFAULT_FONT = 14, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;
// Fills lf from a stock font; a non-empty face replaces the face name (at most 31 characters).
int StockObject2LOGFONT(int stock, LOGFONTW& lf, const wchar_t* face = nullptr);

// Face names: the UTF-16 name of a record and back (cut to 31 characters, NUL-terminated).
std::wstring LOGFONT_GetFaceName(const LOGFONTW& lf);
void LOGFONT_SetFaceName(LOGFONTW& lf, const wchar_t* face);
