// Reads a shader-resource buffer and writes out[i] = 3 * in[i] + 1.
StructuredBuffer<uint> gInput : register(t0);
RWStructuredBuffer<uint> gOutput : register(u1);

[numthreads(1, 1, 1)] void Main(uint3 inId : SV_DispatchThreadID)
{
    gOutput[inId.x] = 3 * gInput[inId.x] + 1;
}
