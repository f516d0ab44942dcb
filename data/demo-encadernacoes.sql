-- Demo binding catalog of a photo laboratory: sizes, cover and box types, coatings, the options of
-- albums, boxes and the Nembrano lines, and a few restrictions between option groups.
-- Loaded after demo-catalog.sql into a new demo installation by scripts/make-portable
-- (lumivista-db create … demo-catalog.sql demo-encadernacoes.sql); also valid for isql-fb.
-- Status 'A' marks an active row. Measures in millimetres.

-- ---- Print sizes of binding pages ----------------------------------------------------------------
-- The item rows of a binding carry these as their size (ENC_TAMANHOS.TAM_IMP, ENC_OPCIONAIS_NB.TAM_IMP).
-- They have no PRODUTOS rows, so the digital-print and large-format lists never show them.
-- (ID, DESCRICAO, TAM_VERT, TAM_HOR, RESOLUCAO, PRODUTO_FINAL, TAM_MAX1, TAM_MAX2, TIPO_PEDIDO,
--  CLASSE, MARGEM_VERT, MARGEM_HOR, STATUS_TAM)
INSERT INTO TAMANHOS VALUES (60, 'Lâmina 20x30 (aberta 20x60)', 203, 610, 300, 8, 0, 0, 'E', 'I', 5, 5, 'A');
INSERT INTO TAMANHOS VALUES (61, 'Lâmina 25x25 (aberta 25x50)', 254, 508, 300, 8, 0, 0, 'E', 'I', 5, 5, 'A');
INSERT INTO TAMANHOS VALUES (62, 'Lâmina 30x30 (aberta 30x60)', 305, 610, 300, 8, 0, 0, 'E', 'I', 5, 5, 'A');
INSERT INTO TAMANHOS VALUES (63, 'Lâmina Nembrano 20x20 (aberta 20x40)', 200, 400, 300, 8, 0, 0, 'J', 'I', 4, 4, 'A');
INSERT INTO TAMANHOS VALUES (64, 'Lâmina Nembrano 30x30 (aberta 30x60)', 300, 600, 300, 8, 0, 0, 'J', 'I', 4, 4, 'A');
INSERT INTO TAMANHOS VALUES (65, 'Lâmina Nembrano Prime 25x25 (aberta 25x50)', 250, 500, 300, 8, 0, 0, 'K', 'I', 4, 4, 'A');

-- ---- Binding sizes -----------------------------------------------------------------------------
-- (ID_TAM, TAM_FECHADO, TAM_ABERTO, ALTURA, LARGURA, RESOLUCAO, MG_VERTICAL, MG_HORIZONTAL,
--  CLASSE, CUSTO, TAM_IMP, STATUS_TAM); ALTURA x LARGURA is the open page the files must fit.
INSERT INTO ENC_TAMANHOS VALUES ('01', '20x30', '20x60', 203, 610, 300, 5, 5, 'T', 180.0, 60, 'A');
INSERT INTO ENC_TAMANHOS VALUES ('02', '25x25', '25x50', 254, 508, 300, 5, 5, 'T', 200.0, 61, 'A');
INSERT INTO ENC_TAMANHOS VALUES ('03', '30x30', '30x60', 305, 610, 300, 5, 5, 'T', 260.0, 62, 'A');
INSERT INTO ENC_TAMANHOS VALUES ('04', '15x21', '15x42', 152, 420, 300, 5, 5, 'T', 120.0, 60, 'I');

-- ---- Cover types and box types (ARQUIVO_PERS: personalisation files) -------------------------------
INSERT INTO ENC_TIPO_CAPA VALUES ('1', 'Capa Fotográfica', 2, 40.0, 'A');
INSERT INTO ENC_TIPO_CAPA VALUES ('2', 'Capa em Tecido', 0, 30.0, 'A');
INSERT INTO ENC_TIPO_CAPA VALUES ('3', 'Capa em Couro com Janela', 1, 60.0, 'A');
INSERT INTO ENC_TIPO_CAPA VALUES ('4', 'Capa em Acrílico', 1, 90.0, 'I');

INSERT INTO ENC_TIPO_ESTOJO VALUES ('1', 'Estojo Fotográfico', 1, 50.0, 'A');
INSERT INTO ENC_TIPO_ESTOJO VALUES ('2', 'Estojo em Tecido', 0, 40.0, 'A');
INSERT INTO ENC_TIPO_ESTOJO VALUES ('3', 'Maleta', 0, 80.0, 'A');

-- ---- Coatings ------------------------------------------------------------------------------------
-- TIPO_ESTOJO_NBP: the Nembrano Prime box choices (NBPESTO ids) a coating is offered for; '*' all.
-- "00" stands for the mother album's coating when no mother album is ordered; it is not offered in
-- the coating lists (inactive) but read by id.
-- (ID_REV, DESCRICAO, TIPO_CAPA, TIPO_ESTOJO, CUSTO, TIPO_ESTOJO_NBP, STATUS_REV)
INSERT INTO ENC_REVESTIMENTO VALUES ('00', 'Sem álbum mãe', '', '', 0.0, '', 'I');
INSERT INTO ENC_REVESTIMENTO VALUES ('01', 'Couro Preto', '1;2;3', '1;2;3', 25.0, '*', 'A');
INSERT INTO ENC_REVESTIMENTO VALUES ('02', 'Couro Marrom', '1;2;3', '1;2;3', 25.0, '3', 'A');
INSERT INTO ENC_REVESTIMENTO VALUES ('03', 'Linho Cru', '1;2;3', '1;2;3', 20.0, '2', 'A');
INSERT INTO ENC_REVESTIMENTO VALUES ('04', 'Seda Branca', '1;2;3', '1;2;3', 30.0, '2;3', 'A');
INSERT INTO ENC_REVESTIMENTO VALUES ('05', 'Veludo Vinho', '1;2;3', '1;2;3', 35.0, '', 'A');

-- ---- Album options ---------------------------------------------------------------------------------
-- (OPCIONAL_CP, ID_OP_CP, DESCRICAO, QTDE_ARQUIVO, EXIGE_TEXTO, TIPO_CAPA, CUSTO, STATUS_OP)
-- TIPOPAPEL ids are finish (ACABAMENTO) ids; QTDFOTOS' QTDE_ARQUIVO is the number of page files;
-- CLICHE with EXIGE_TEXTO 'T' asks for the engraving text.
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('DORSO', '1', 'Dorso Reto', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('DORSO', '2', 'Dorso Redondo', 0, 'F', '', 10.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('DORSO', '9', 'Dorso Quadrado (fora de linha)', 0, 'F', '', 0.0, 'I');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CANTONEIRA', '1', 'Sem Cantoneira', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CANTONEIRA', '2', 'Cantoneira Dourada', 0, 'F', '', 15.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CANTONEIRA', '3', 'Cantoneira Prata', 0, 'F', '', 15.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('TIPOPAPEL', '1', 'Brilho', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('TIPOPAPEL', '2', 'Fosco', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('TIPOPAPEL', '3', 'Lustre', 0, 'F', '', 5.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CTLATERAL', '1', 'Corte Lateral Branco', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CTLATERAL', '2', 'Corte Lateral Preto', 0, 'F', '', 8.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CTLATERAL', '3', 'Corte Lateral Dourado', 0, 'F', '', 12.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_BLOCO', '1', 'Sem Laminação', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_BLOCO', '2', 'Laminação Fosca', 0, 'F', '', 20.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_PERS', '1', 'Sem Laminação', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_PERS', '2', 'Laminação Brilho', 0, 'F', '', 10.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_PERS', '3', 'Laminação Fosca', 0, 'F', '', 10.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('QTDFOTOS', '5', '05 Lâminas', 5, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('QTDFOTOS', '10', '10 Lâminas', 10, 'F', '', 40.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('QTDFOTOS', '20', '20 Lâminas', 20, 'F', '', 80.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('RELEVO', '1', 'Sem Relevo', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('RELEVO', '2', 'Relevo Seco', 0, 'F', '', 15.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('ESPUMA', '1', 'Sem Espuma', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('ESPUMA', '2', 'Com Espuma', 0, 'F', '', 10.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CLICHE', '1', 'Sem Gravação', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CLICHE', '2', 'Gravação Dourada', 0, 'T', '', 25.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CLICHE', '3', 'Gravação Prata', 0, 'T', '', 25.0, 'A');

-- ---- Box options ---------------------------------------------------------------------------------
-- (OPCIONAL_ES, ID_OP_ES, DESCRICAO, EXIGE_TEXTO, TIPO_ESTOJO, CUSTO, STATUS_OP)
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('ALCA', '1', 'Sem Alça', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('ALCA', '2', 'Alça de Couro', 'F', '', 15.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('FECHO', '1', 'Sem Fecho', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('FECHO', '2', 'Fecho Magnético', 'F', '', 12.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('PE', '1', 'Sem Pezinho', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('PE', '2', 'Pezinho Metálico', 'F', '', 10.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('LAMINACAO', '1', 'Sem Laminação', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('LAMINACAO', '2', 'Laminação Fosca', 'F', '', 15.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('CANTO', '1', 'Canto Reto', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('CANTO', '2', 'Canto Arredondado', 'F', '', 8.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('CLICHE', '1', 'Sem Gravação', 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_ESTOJO VALUES ('CLICHE', '2', 'Gravação Dourada', 'T', '', 25.0, 'A');

-- ---- Nembrano ('F') and Nembrano Prime ('P') options ----------------------------------------------
-- (OPCIONAL, ID_OP, DESCRICAO, TAM_IMP, QTDE_ARQUIVO, CUSTO, TIPO_PEDIDO, CLASSE, STATUS_OP)
-- TAM_IMP of the size groups is the pages' print size; QTDE_ARQUIVO the personalisation or page files.
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBTAM', '1', '20x20', 63, 0, 150.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBTAM', '2', '30x30', 64, 0, 220.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('PERCAP', '1', 'Capa Fotográfica', 0, 1, 30.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('PERCAP', '2', 'Capa Lisa', 0, 0, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('COR', '1', 'Branco', 0, 0, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('COR', '2', 'Preto', 0, 0, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('COR', '3', 'Bege', 0, 0, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBQDTF', '10', '10 Lâminas', 0, 10, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBQDTF', '15', '15 Lâminas', 0, 15, 30.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('PEREST', '1', 'Sem Estojo', 0, 0, 0.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('PEREST', '2', 'Estojo Personalizado', 0, 1, 60.0, 'J', 'F', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPTAM', '1', '25x25', 65, 0, 250.0, 'K', 'P', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPQDTF', '10', '10 Lâminas', 0, 10, 0.0, 'K', 'P', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPQDTF', '20', '20 Lâminas', 0, 20, 60.0, 'K', 'P', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPESTO', '1', 'Sem Estojo', 0, 0, 0.0, 'K', 'P', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPESTO', '2', 'Estojo em Madeira', 0, 1, 90.0, 'K', 'P', 'A');
INSERT INTO ENC_OPCIONAIS_NB VALUES ('NBPESTO', '3', 'Estojo em Couro', 0, 1, 110.0, 'K', 'P', 'A');

-- ---- Restrictions ----------------------------------------------------------------------------------
-- In part ITEM the choices of group OPCIONAL listed in ID_OPCIONAL are withdrawn while group
-- OPCIONAL_RESTRICAO has one of the choices in ID_OPCIONAL_RESTRICAO (each between slashes).
-- (ITEM, OPCIONAL, ID_OPCIONAL, OPCIONAL_RESTRICAO, ID_OPCIONAL_RESTRICAO)
-- A round spine takes no metal corners.
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('CAPA', 'CANTONEIRA', '/2/3/', 'DORSO', '/2/');
-- A photographic cover takes neither velvet nor embossing.
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('CAPA', 'REVESTIMENTO', '/05/', 'TIPOCAPA', '/1/');
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('CAPA', 'RELEVO', '/2/', 'TIPOCAPA', '/1/');
-- A fabric cover is not laminated.
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('CAPA', 'LAMINACAO_PERS', '/2/3/', 'TIPOCAPA', '/2/');
-- A fabric box has no leather handle.
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('ESTOJO', 'ALCA', '/2/', 'TIPOESTOJO', '/2/');
-- Mother albums are not made in silk or velvet.
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('ALBUMMAE', 'REVESTIMENTO', '/04/05/', 'ALBUMMAE', '/1/');
