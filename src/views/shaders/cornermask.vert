#version 440
layout(location = 0) in vec4 vertexPosition;
layout(location = 1) in vec2 vertexOutward;
layout(location = 0) out vec2 outward;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
    float alpha;
    float veil;
};
out gl_PerVertex { vec4 gl_Position; };
void main()
{
    outward = vertexOutward;
    gl_Position = qt_Matrix * vertexPosition;
}
