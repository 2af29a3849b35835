// Bitmap-font glyphs: the baked glyph colours and alpha times the vertex
// colour (opaque white unless a text is tinted).
//
// Glyph quads sit on whole pixels, whose centres fall on the boundaries
// between texels; sampled there a one-texel stroke (the bar of an "H") can
// vanish. The shader samples half a texel further on, at the texel centres,
// so each pixel shows exactly one texel of the baked glyph.
texture tex0;

technique Font
{
    pass P0
    {
        Lighting = false;
        CullMode = None;
        ZEnable = false;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        Texture[0] = tex0;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        MipFilter[0] = None;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        PixelShader = glsl {
            void main()
            {
                vec2 texel = 1.0 / vec2(textureSize(Sampler0, 0));
                vec4 c = texture(Sampler0, vTex0 + 0.5 * texel) * vDiffuse;
                if (c.a <= 0.0)
                    discard;
                oColor = c;
            }
        };
    }
}

// Without shaders: the texture as it falls on the pixels.
technique FixedFunction
{
    pass P0
    {
        Lighting = false;
        CullMode = None;
        ZEnable = false;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        AlphaTestEnable = true;
        AlphaFunc = Greater;
        AlphaRef = 0;
        Texture[0] = tex0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        MipFilter[0] = None;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
    }
}
