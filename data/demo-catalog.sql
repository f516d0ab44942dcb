-- Demo catalog of a photo laboratory: digital prints and large formats.
-- Loaded into a new demo installation by scripts/make-portable (lumivista-db create … this file);
-- also valid for isql-fb. Measures in millimetres: TAM_VERT is the height, TAM_HOR the width.
-- CLASSE / TIPO_PEDIDO: 'I' digital prints, 'G' large format. Status 'A' marks an active row.

-- ---- Finishes and materials ------------------------------------------------------------------

INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (1, 'Brilho', 'I', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (2, 'Fosco', 'I', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (3, 'Lustre', 'I', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (4, 'Metálico', 'I', 'I');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (10, 'Perolado', 'I', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (20, 'Lona Fosca', 'G', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (21, 'Papel Fotográfico', 'G', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (22, 'Adesivo Vinil', 'G', 'A');
INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (23, 'Canvas', 'G', 'A');

-- ---- Final products ----------------------------------------------------------------------------

INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (8, 'Impressão Digital', 0, '', 'A');
INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (30, 'Banner', 1000, 'Banners com o menor lado acima de 1 metro são impressos em duas partes emendadas.', 'A');
INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (31, 'Pôster', 0, '', 'A');
INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (32, 'Pôster Laminado', 900, 'A laminação acima de 90 cm no menor lado pode apresentar emendas.', 'A');
INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (33, 'Adesivo Recortado', 0, '', 'A');
INSERT INTO PRODUTO_FINAL (ID, DESCRICAO, TAM_WARNING, MSG_WARNING, STATUS_PF)
  VALUES (34, 'Quadro em Canvas', 800, 'Quadros com o menor lado acima de 80 cm recebem chassi reforçado e prazo maior.', 'A');

-- ---- Sizes -------------------------------------------------------------------------------------
-- (ID, DESCRICAO, TAM_VERT, TAM_HOR, RESOLUCAO, PRODUTO_FINAL, TAM_MAX1, TAM_MAX2, TIPO_PEDIDO,
--  CLASSE, MARGEM_VERT, MARGEM_HOR, STATUS_TAM)

-- Digital prints at 300 dpi; "Personalizado" has no measures of its own (the user types them).
INSERT INTO TAMANHOS VALUES (1, '10x15', 102, 152, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (2, '13x18', 127, 178, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (3, '15x21', 152, 216, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (4, '20x25', 203, 254, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (5, '20x30', 203, 305, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (6, '30x45', 305, 457, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (7, 'Personalizado', 0, 0, 300, 8, 0, 0, 'I', 'I', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (8, '9x13', 89, 127, 300, 8, 0, 0, 'I', 'I', 0, 0, 'I');

-- Large formats at 150 dpi (120 dpi for the big banner). Fixed sizes carry their measures; free
-- sizes carry limits: both TAM_MAX1 and TAM_MAX2 bound both sides, TAM_MAX1 alone bounds the
-- shorter side.
INSERT INTO TAMANHOS VALUES (40, 'Banner 60x90', 600, 900, 150, 30, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (41, 'Banner 100x150', 1000, 1500, 120, 30, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (42, 'Banner livre até 150x90', 0, 0, 150, 30, 900, 1500, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (43, 'Pôster 50x70', 500, 700, 150, 31, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (44, 'Pôster 60x90', 600, 900, 150, 31, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (45, 'Pôster livre (lado menor até 110 cm)', 0, 0, 150, 31, 1100, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (46, 'Adesivo livre (lado menor até 120 cm)', 0, 0, 150, 33, 1200, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (47, 'Canvas 30x40', 300, 400, 150, 34, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (48, 'Canvas 60x90', 600, 900, 150, 34, 0, 0, 'G', 'G', 0, 0, 'A');
INSERT INTO TAMANHOS VALUES (49, 'Canvas livre até 100x150', 0, 0, 150, 34, 1000, 1500, 'G', 'G', 0, 0, 'A');

-- ---- Products: which size is sold on which finish as which final product ----------------------
-- (ID, TAMANHO, ACABAMENTO, PRODUTO_FINAL, CLASSE, STATUS_PROD)

INSERT INTO PRODUTOS VALUES (101, 1, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (102, 1, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (103, 1, 3, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (104, 2, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (105, 2, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (106, 2, 3, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (107, 3, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (108, 3, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (109, 3, 3, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (110, 4, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (111, 4, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (112, 4, 3, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (113, 5, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (114, 5, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (115, 6, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (116, 6, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (117, 7, 1, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (118, 7, 2, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (119, 1, 10, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (120, 1, 4, 8, 'I', 'A');
INSERT INTO PRODUTOS VALUES (121, 8, 1, 8, 'I', 'I');

INSERT INTO PRODUTOS VALUES (201, 40, 20, 30, 'G', 'A');
INSERT INTO PRODUTOS VALUES (202, 41, 20, 30, 'G', 'A');
INSERT INTO PRODUTOS VALUES (203, 42, 20, 30, 'G', 'A');
INSERT INTO PRODUTOS VALUES (204, 43, 21, 31, 'G', 'A');
INSERT INTO PRODUTOS VALUES (205, 44, 21, 31, 'G', 'A');
INSERT INTO PRODUTOS VALUES (206, 45, 21, 31, 'G', 'A');
INSERT INTO PRODUTOS VALUES (207, 43, 21, 32, 'G', 'A');
INSERT INTO PRODUTOS VALUES (208, 44, 21, 32, 'G', 'A');
INSERT INTO PRODUTOS VALUES (209, 46, 22, 33, 'G', 'A');
INSERT INTO PRODUTOS VALUES (210, 47, 23, 34, 'G', 'A');
INSERT INTO PRODUTOS VALUES (211, 48, 23, 34, 'G', 'A');
INSERT INTO PRODUTOS VALUES (212, 49, 23, 34, 'G', 'A');

-- ---- Finish to final product links ------------------------------------------------------------

INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (1, 8, 'I');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (2, 8, 'I');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (3, 8, 'I');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (20, 30, 'G');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (21, 31, 'G');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (21, 32, 'G');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (22, 33, 'G');
INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO (ACABAMENTO, PRODUTO_FINAL, CLASSE) VALUES (23, 34, 'G');

COMMIT;
