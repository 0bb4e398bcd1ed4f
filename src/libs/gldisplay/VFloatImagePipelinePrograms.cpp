// The pipeline's fragment programs (GLSL 1.20; vertices and texture coordinates come from
// the fixed pipeline).
#include "VFloatImagePipeline.h"

#include <QByteArray>
#include <QOpenGLShaderProgram>

namespace
{

// One direction of a Gaussian of the given sharpness K, its weights cut off past the radius.
QByteArray blurSource(int sharpness)
{
    // Direction 1 steps by (stepx, 0) and direction 0 by (0, -stepy); the sign is of no matter as
    // both sides are sampled. The centre counts with weight 1. The clamp lets a fractional radius
    // grow smoothly: at width 2.5 the loop runs to 3, with the Gaussian weights at 1 and 2 taken
    // whole and the one at 3 halved.
    return QByteArray("#version 120\n"
                      "uniform sampler2D tex;\n"
                      "uniform float stepx;\n"
                      "uniform float stepy;\n"
                      "uniform float width;\n"
                      "uniform float direction;\n"
                      "uniform float scale;\n"
                      "const float K = ") +
           QByteArray::number(sharpness) +
           ".0;\n"
           "void main()\n"
           "{\n"
           "    vec2 p = gl_TexCoord[0].st;\n"
           "    vec4 sum = texture2D(tex, p);\n"
           "    vec2 offset = vec2(direction * stepx, (direction - 1.0) * stepy);\n"
           "    float last = ceil(width);\n"
           "    for (float x = 1.0; x <= last; x += 1.0) {\n"
           "        float w = exp(-(x / width) * (x / width) * K) * clamp(width - (x - 1.0), 0.0, 1.0);\n"
           "        sum += (texture2D(tex, p + offset * x) + texture2D(tex, p - offset * x)) * w;\n"
           "    }\n"
           "    gl_FragColor = sum * scale;\n"
           "}\n";
}

// The last pass. The vignetting factor is kept inside [0, 1] and the colour non-negative, so
// strong settings darken to black instead of going negative under the power; the lookup is
// sampled at its texel centres (an input of 0 or 1 meets the first or last grid point).
QByteArray finalSource(bool bloom, bool lookup)
{
    QByteArray text("#version 120\n"
                    "uniform sampler2D tex;\n"
                    "uniform float gamma;\n"
                    "uniform float brightness;\n"
                    "uniform float intensity;\n"
                    "uniform float vig_width;\n"
                    "uniform float vig_intensity;\n");
    // Declared only in the variants that use them, matching the uniforms draw() sets for each.
    if (bloom)
        text += "uniform sampler2D part1;\n"
                "uniform sampler2D part2;\n";
    if (lookup)
        text += "uniform sampler3D clut;\n"
                "uniform float clut_scale;\n"
                "uniform float clut_offset;\n";
    text += "void main()\n"
            "{\n"
            "    vec2 p = gl_TexCoord[0].st;\n"
            "    vec4 c = texture2D(tex, p);\n";
    // Intensity blends rather than adds: at 0.3 the result is 70% frame and 30% bloom. The shares
    // 0.25 and 0.75 are also built into bloomScaleFor().
    if (bloom)
        text += "    c = c * (1.0 - intensity) + (texture2D(part1, p) * 0.25 + texture2D(part2, p) * 0.75) * "
                "intensity;\n";
    // The darkening grows from 0 at the centre. With a width of 1.7 a corner gives 0.85 on each
    // axis, so sqrt(2 * 0.85^5) is about 0.94; at intensity 0.5 that takes away about 47% of the
    // colour.
    text += "    float v = 0.0;\n"
            "    if (vig_intensity > 0.0) {\n"
            "        v = sqrt(pow(abs((p.s - 0.5) * vig_width), 5.0) + pow(abs((p.t - 0.5) * vig_width), "
            "5.0)) *\n"
            "            vig_intensity;\n"
            "        v = clamp(v, 0.0, 1.0);\n"
            "    }\n"
            "    c = c * (1.0 - v) + vec4(0.0, 0.0, 0.0, 1.0) * v;\n"
            "    c = max(c, vec4(0.0));\n"
            "    vec4 result = pow(brightness * c, vec4(gamma));\n";
    // Comes after brightness and gamma, so the table is indexed by the adjusted colour. Values are
    // clamped to its 0..1 range first, and alpha keeps its value.
    if (lookup)
        text +=
            "    result.rgb = texture3D(clut, clamp(result.rgb, 0.0, 1.0) * clut_scale + clut_offset).rgb;\n";
    text += "    gl_FragColor = result;\n"
            "}\n";
    return text;
}

QByteArray programSource(int program)
{
    // The sharpness is relative to the radius: at radius 9 a neighbour one pixel away weighs
    // exp(-256/81), about 0.04, in the narrow blur and exp(-16/81), about 0.82, in the wide one.
    // FinalLookup is served by the default case, where a newly added program would land too.
    switch (program) {
    case VFloatImagePipeline::NarrowBlur:
        return blurSource(256);
    case VFloatImagePipeline::WideBlur:
        return blurSource(16);
    case VFloatImagePipeline::FinalBloom:
        return finalSource(true, false);
    case VFloatImagePipeline::FinalBloomLookup:
        return finalSource(true, true);
    case VFloatImagePipeline::Final:
        return finalSource(false, false);
    default:
        return finalSource(false, true);
    }
}

bool build(QOpenGLShaderProgram& program, const QByteArray& source)
{
    return program.addShaderFromSourceCode(QOpenGLShader::Fragment, source) && program.link();
}

} // namespace

bool VFloatImagePipeline::buildPrograms()
{
    for (auto& program : programs)
        program = std::make_unique<QOpenGLShaderProgram>();
    if (!build(*programs[NarrowBlur], programSource(NarrowBlur)))
        return false;
    bool allBuilt = true;
    // build() stands left of && so that each remaining program is still tried after one fails. The
    // loop relies on WideBlur following NarrowBlur and on ProgramCount staying last in the enum.
    for (int p = WideBlur; p < ProgramCount; ++p)
        allBuilt = build(*programs[p], programSource(p)) && allBuilt;
    return allBuilt;
}
