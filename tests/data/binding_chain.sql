-- A binding catalog in which, once a size is chosen, every album group offers exactly one choice
-- (the second coating is withdrawn by a restriction), so the whole album cascade fills at once.
INSERT INTO ENC_TAMANHOS VALUES ('S1', '20x20', '20x40', 200, 400, 300, 5, 5, 'T', 100.0, 60, 'A');
INSERT INTO ENC_TAMANHOS VALUES ('S2', '30x30', '30x60', 300, 600, 300, 5, 5, 'T', 150.0, 61, 'A');
INSERT INTO ENC_TIPO_CAPA VALUES ('C1', 'Capa Única', 2, 10.0, 'A');
INSERT INTO ENC_TIPO_CAPA VALUES ('C2', 'Capa Antiga', 1, 10.0, 'I');
INSERT INTO ENC_REVESTIMENTO VALUES ('00', 'Sem álbum mãe', '', '', 0.0, '', 'I');
INSERT INTO ENC_REVESTIMENTO VALUES ('R1', 'Couro', '', '', 5.0, '*', 'A');
INSERT INTO ENC_REVESTIMENTO VALUES ('R2', 'Seda', '', '', 5.0, '', 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('DORSO', '1', 'Dorso Reto', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CANTONEIRA', '1', 'Sem Cantoneira', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('TIPOPAPEL', '2', 'Fosco', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CTLATERAL', '1', 'Branco', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_BLOCO', '1', 'Sem Laminação', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('LAMINACAO_PERS', '1', 'Sem Laminação', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('QTDFOTOS', '5', '05 Lâminas', 5, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('RELEVO', '1', 'Sem Relevo', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('ESPUMA', '1', 'Sem Espuma', 0, 'F', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_CAPA VALUES ('CLICHE', '2', 'Gravação Dourada', 0, 'T', '', 0.0, 'A');
INSERT INTO ENC_OPCIONAIS_RESTRICOES VALUES ('CAPA', 'REVESTIMENTO', 'R2', 'TIPOCAPA', '/C1/');
