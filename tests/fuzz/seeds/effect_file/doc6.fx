texture tex0;
matrix g_mWorldViewProjection;
matrix g_mWorldView;
matrix g_mViewInv;
vector g_vLight;

technique Lit
{
    pass P0
    {
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
        Texture[0] = tex0;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        VertexShader = glsl {
            void main()
            {
                gl_Position = mul(inPosition, g_mWorldViewProjection);
                vNormal = normalize(inNormal);
                vDiffuse = inDiffuse;
                vTex0 = inTex0;
            }
        };
        PixelShader = glsl {
            void main()
            {
                vec3 toLight = -normalize(g_vLight.xyz);
                float lit = 0.25 + 0.75 * max(dot(normalize(vNormal), toLight), 0.0);
                vec4 base = texture(Sampler0, vTex0) * vDiffuse;
                oColor = vec4(base.rgb * lit, base.a);
            }
        };
    }
}

technique FixedFunction
{
    pass P0
    {
        ZEnable = true;
        CullMode = CCW;
        Lighting = false;
        Texture[0] = tex0;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Texture;
    }
}
