#pragma once
// A pure pseudo-random value of a pixel position: the same pixel gives the same value on every launch.

#include <Korrin/KernelSupport/KernelCore.h>

KR_CONSTANT int kRandMax = 32767;

// The mix step of the lookup2 hash on three 32-bit values; returns c.
KR_FUNC uint Mix3(uint a, uint b, uint c)
{
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
    return c;
}

// Two steps of a linear congruential generator, 15 bits: in [0, 32767].
KR_FUNC int Rand(uint inSeed)
{
    uint seed = inSeed * 1103515245u + 12345u;
    uint value = (seed / 65536u) % 256u;
    seed = seed * 1103515245u + 12345u;
    value = (value << 7) ^ ((seed / 65536u) % 256u);
    return (int)value;
}

KR_FUNC int Rand2DSeed(uint inX, uint inY, uint inSeed) { return Rand(Mix3(inX, inY, inSeed)); }

KR_FUNC int Rand2D(uint inX, uint inY) { return Rand2DSeed(inX, inY, 1u); }
