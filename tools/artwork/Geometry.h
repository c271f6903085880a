#pragma once

#include <algorithm>
#include <cmath>

// Signed distances and soft edges in pixel units. Angles follow a knob's dial: 0 at twelve
// o'clock, growing clockwise, in radians.
namespace artwork::geo
{
constexpr double kPi = 3.14159265358979323846;

inline double radians (double degrees) { return degrees * kPi / 180.0; }
inline double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

inline double smoothstep (double e0, double e1, double v)
{
    const auto t = clamp01 ((v - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Coverage of a one-pixel box by the inside of a shape at signed distance d.
inline double cover (double d) { return clamp01 (0.5 - d); }

inline double dialAngle (double dx, double dy) { return std::atan2 (dx, -dy); }

inline double length (double x, double y) { return std::sqrt (x * x + y * y); }

// Distance to a segment (ax, ay)-(bx, by), minus radius: a capsule.
inline double capsule (double px, double py, double ax, double ay, double bx, double by, double radius)
{
    const auto vx = bx - ax, vy = by - ay;
    const auto t = clamp01 (((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    return length (px - ax - vx * t, py - ay - vy * t) - radius;
}

// A ring of the given radius and half width, covering dial angles from..to with round ends.
inline double arc (double dx, double dy, double radius, double halfWidth, double from, double to)
{
    const auto angle = dialAngle (dx, dy);

    if (angle >= from && angle <= to)
        return std::abs (length (dx, dy) - radius) - halfWidth;

    const auto d0 = length (dx - radius * std::sin (from), dy + radius * std::cos (from));
    const auto d1 = length (dx - radius * std::sin (to), dy + radius * std::cos (to));
    return std::min (d0, d1) - halfWidth;
}

// Rounded rectangle (x, y, w, h) with corner radius r.
inline double roundedBox (double px, double py, double x, double y, double w, double h, double r)
{
    const auto qx = std::abs (px - (x + w * 0.5)) - (w * 0.5 - r);
    const auto qy = std::abs (py - (y + h * 0.5)) - (h * 0.5 - r);
    return length (std::max (qx, 0.0), std::max (qy, 0.0)) + std::min (std::max (qx, qy), 0.0) - r;
}

// Smooth bump with compact support: 1 at 0, exactly 0 from |d| >= width on.
inline double bump (double d, double width)
{
    const auto t = std::abs (d) / width;
    if (t >= 1.0)
        return 0.0;
    const auto u = 1.0 - t * t;
    return u * u * u;
}

// Lambert plus Blinn-Phong for a unit normal, light from the upper left and in front.
struct Light
{
    double x = -0.42, y = -0.70, z = 0.58;

    double diffuse (double nx, double ny, double nz) const { return std::max (0.0, nx * x + ny * y + nz * z); }

    double specular (double nx, double ny, double nz, double power) const
    {
        const auto hx = x, hy = y, hz = z + 1.0;
        const auto hl = length (length (hx, hy), hz);
        const auto d = std::max (0.0, (nx * hx + ny * hy + nz * hz) / hl);
        return std::pow (d, power);
    }
};

inline void normalise (double& x, double& y, double& z)
{
    const auto l = std::sqrt (x * x + y * y + z * z);
    x /= l;
    y /= l;
    z /= l;
}
} // namespace artwork::geo
