// Samples a texture with the root signature's static sampler at coordinates from root constants and
// writes the four channels' bits.
Texture2D<float4> gTexture : register(t0);
// Vulkan numbers the t, u, b and s registers of a space alike, so the sampler takes a number of its own.
SamplerState gSampler : register(s3);
RWStructuredBuffer<uint> gOutput : register(u1);
cbuffer Root : register(b2)
{
    float gU;
    float gV;
};

[numthreads(1, 1, 1)] void Main(uint3 inId : SV_DispatchThreadID)
{
    float4 texel = gTexture.SampleLevel(gSampler, float2(gU, gV), 0);
    gOutput[0] = asuint(texel.x);
    gOutput[1] = asuint(texel.y);
    gOutput[2] = asuint(texel.z);
    gOutput[3] = asuint(texel.w);
}
