// Named tolerances and constants of the plane geometry, each with its unit.
// Shared by the primitives and number routines of the foundation and by the
// geometry: the values are fixed by the system's behaviour and must not be
// tuned; the model tolerance that does vary lives in UNITS.toler.
#pragma once

namespace geom {

inline constexpr double kPi = 3.14159265358979323846;    // radians
inline constexpr double kTwoPi = 2.0 * kPi;               // radians

// Vector shorter than this has no direction (drawing units).
inline constexpr double kNormMinLength = 5e-6;
// Two points closer than this are coincident for a line block (drawing units).
inline constexpr double kCoincidentPoints = 1e-15;
// Point within this of a centre (each coordinate) has no angle (drawing units).
inline constexpr double kCentreHit = 1e-6;
// Segment shorter than this in a coordinate is degenerate in it (drawing units).
inline constexpr double kSegmentAxisMin = 1e-6;
// Slack below an arc's start angle still counted on the arc (radians).
inline constexpr double kArcStartSlack = 0.0001;
// Arc range test: a start angle within this share of UNITS.toler is 0.
inline constexpr double kArcZeroStartShare = 0.01;
// Arc range test: start and end this close are a full circle (radians).
inline constexpr double kArcFullCircle = 1e-5;

// Element transform: rotations up to this are ignored (radians).
inline constexpr double kTransformMinAngle = 1e-5;
// Element transform: a normal component below this is snapped to 0 (unitless).
inline constexpr double kNormalSnap = 1e-10;
// Element transform: tangent parameters are clamped to this (drawing units).
inline constexpr double kParamLimit = 1e20;

// Angle of a vector: components below this are zero (drawing units).
inline constexpr double kAtanZero = 1e-25;
// The quarter turn of C_func1_atanx, as the system spells it (radians).
inline constexpr double kHalfPiShort = 1.570796326794897;
// The double nearest pi/2 (radians).
inline constexpr double kHalfPiExact = 1.5707963267948966;

// Adds whole turns (2 pi) to x while x < limit (or x <= limit when
// `strict`), as the system's loops do one turn at a time. Bounded: a value
// many turns below the limit is raised in one step and the loop stops when
// a turn no longer changes x, so a wild or infinite angle from a drawing
// never makes it run for ever. Returns true when x was raised.
bool raise_by_turns(double& x, double limit, bool strict);

}  // namespace geom
