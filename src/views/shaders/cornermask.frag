#version 440
// The corner eraser: coverage of the part of a corner square that lies
// outside the quarter circle, as black; blended as "destination out" it
// erases what is drawn below. The veil (`veil` set): black of opacity
// `alpha`, added to what lies below once the blending has scaled that.
layout(location = 0) in vec2 outward;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
    float alpha;
    float veil;
};
void main()
{
    if (veil > 0.5) {
        fragColor = vec4(0.0, 0.0, 0.0, alpha);
    } else {
        float d = length(max(outward, vec2(0.0))) - radius;
        fragColor = vec4(0.0, 0.0, 0.0, clamp(d + 0.5, 0.0, 1.0) * qt_Opacity);
    }
}
