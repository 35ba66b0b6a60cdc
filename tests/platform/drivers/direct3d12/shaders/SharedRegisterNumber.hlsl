// Registers t0 and u0 of one space, which the driver cannot tell apart.
StructuredBuffer<uint> gInput : register(t0);
RWStructuredBuffer<uint> gOutput : register(u0);

[numthreads(1, 1, 1)] void Main(uint3 inId : SV_DispatchThreadID)
{
    gOutput[inId.x] = gInput[inId.x];
}
