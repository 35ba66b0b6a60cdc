// Writes out[i] = 3 * in[i] + 1, both buffers through unordered-access views; the input is only read.
RWStructuredBuffer<uint> gInput : register(u0);
RWStructuredBuffer<uint> gOutput : register(u1);

[numthreads(1, 1, 1)] void Main(uint3 inId : SV_DispatchThreadID)
{
    gOutput[inId.x] = 3 * gInput[inId.x] + 1;
}
