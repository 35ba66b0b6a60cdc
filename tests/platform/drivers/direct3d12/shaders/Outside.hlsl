// Stores gValue plus the red of texel (gX, gY) at element gIndex of the output, and writes texel (gX, gY)
// of the writable texture: each place is given by the root constants.
RWStructuredBuffer<uint> gOutput : register(u0);
Texture2D<float4> gTexture : register(t1);
RWTexture2D<float4> gImage : register(u2);
cbuffer Root : register(b3)
{
    uint gIndex;
    int gX;
    int gY;
    uint gValue;
};

[numthreads(1, 1, 1)] void Main()
{
    gOutput[gIndex] = gValue + uint(gTexture.Load(int3(gX, gY, 0)).x);
    gImage[int2(gX, gY)] = float4(1, 1, 1, 1);
}
