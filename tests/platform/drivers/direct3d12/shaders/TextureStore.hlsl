// Writes each texel of a typed texture from its coordinates and root constants, inside the size only.
RWTexture2D<float4> gOutput : register(u0);
cbuffer Root : register(b1)
{
    uint gWidth;
    uint gHeight;
    float gScale;
    float gAlpha;
};

[numthreads(4, 4, 1)] void Main(uint3 inId : SV_DispatchThreadID)
{
    if (inId.x < gWidth && inId.y < gHeight)
        gOutput[inId.xy] = float4(inId.x * gScale, inId.y * gScale, 0.75 - inId.x * gScale, gAlpha);
}
