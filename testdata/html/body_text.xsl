<?xml version="1.0" encoding="UTF-8"?>
<!-- The text of a chapter's body as a reader sees it: everything but what
     is never shown (script, style, select, ruby annotations, applet
     content). Run with xsltproc's HTML reader, which drops namespaces. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:apply-templates select="//body"/>
  </xsl:template>
  <xsl:template match="script|style|select|rt|rp|applet"/>
  <xsl:template match="text()">
    <xsl:value-of select="."/>
  </xsl:template>
</xsl:stylesheet>
