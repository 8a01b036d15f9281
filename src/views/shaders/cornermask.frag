#version 440
// Coverage of the part of a corner square that lies outside the quarter
// circle, as black: blended as "destination out" it erases what is drawn
// below. With `multiply`, `strength` on every channel, blended as a
// product: what is drawn below is scaled by it.
layout(location = 0) in vec2 outward;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
    float strength;
    float multiply;
};
void main()
{
    float d = length(max(outward, vec2(0.0))) - radius;
    if (multiply > 0.5)
        fragColor = vec4(strength);
    else
        fragColor = vec4(0.0, 0.0, 0.0, clamp(d + 0.5, 0.0, 1.0) * qt_Opacity);
}
