#version 440
// Coverage of the part of a corner square that lies outside the quarter
// circle; blended as "destination out", it erases what is drawn below.
layout(location = 0) in vec2 outward;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
};
void main()
{
    float d = length(max(outward, vec2(0.0))) - radius;
    fragColor = vec4(0.0, 0.0, 0.0, clamp(d + 0.5, 0.0, 1.0) * qt_Opacity);
}
